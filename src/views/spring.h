// SPDX-License-Identifier: MIT
#pragma once

namespace thrumlet {

// A damped spring described the way designers give it: the period of the undamped
// oscillation (response, seconds) and the damping fraction (1 = critically damped).
struct Spring {
    double response = 0.5;
    double damping = 0.8;

    // Progress from 0 towards 1 at t seconds after release, starting at rest.
    double progress(double t) const;
    // How long until the motion is within a fraction of a percent of its end.
    double settleSeconds() const;
};

} // namespace thrumlet
