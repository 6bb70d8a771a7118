#pragma once

#include <QVariantList>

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
    // The motion over settleSeconds() as cubic Bézier segments in Qt's easing-curve form
    // (c1x, c1y, c2x, c2y, x, y per segment, from (0, 0) to (1, 1)).
    QVariantList bezierCurve(int segments = 24) const;
};

} // namespace thrumlet
