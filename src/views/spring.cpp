// SPDX-License-Identifier: MIT
#include "views/spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace thrumlet {

namespace {

// Evaluates a damped spring in closed form, so any time can be asked for directly, without
// stepping through earlier ones. A Spring's response and damping are first turned into omega and
// zeta, clamped so that neither is zero where the formulas divide by them.
struct Motion {
    double omega;
    double zeta;

    double position(double t) const {
        const double decay = std::exp(-zeta * omega * t);
        if (zeta < 1.0) {
            const double omegaD = omega * std::sqrt(1.0 - zeta * zeta);
            return 1.0 -
                   decay * (std::cos(omegaD * t) + zeta * omega / omegaD * std::sin(omegaD * t));
        }
        // Critical damping needs its own form: omegaD would be 0 in the one above, which divides
        // by it.
        return 1.0 - decay * (1.0 + omega * t);
    }
};

Motion motionOf(const Spring& spring) {
    return {2.0 * std::numbers::pi / std::max(spring.response, 0.001),
            std::clamp(spring.damping, 0.01, 1.0)};
}

} // namespace

double Spring::progress(double t) const {
    return motionOf(*this).position(t);
}

double Spring::settleSeconds() const {
    // With the default response 0.5 and damping 0.8, omega is about 12.57 and the result about
    // 0.62 s.
    const Motion motion = motionOf(*this);
    // e^-6.2 is about 0.2 %: the rest of the motion is too small to see.
    return 6.2 / (motion.zeta * motion.omega);
}

} // namespace thrumlet
