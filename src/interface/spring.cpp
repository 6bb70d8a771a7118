/*
 * Turns a spring's response and damping into a motion that leaves 0 at rest and approaches 1. Each
 * method goes through motionOf, so out-of-range values are limited in one place, and bezierCurve
 * samples position and velocity over settleSeconds to build an easing curve.
 */
#include "interface/spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace thrumlet {

namespace {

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
        // Critical damping has its own formula: omegaD would be 0 here and the one above would
        // divide by it.
        return 1.0 - decay * (1.0 + omega * t);
    }
    double velocity(double t) const {
        const double decay = std::exp(-zeta * omega * t);
        if (zeta < 1.0) {
            const double omegaD = omega * std::sqrt(1.0 - zeta * zeta);
            return decay * omega * omega / omegaD * std::sin(omegaD * t);
        }
        return decay * omega * omega * t;
    }
};

Motion motionOf(const Spring& spring) {
    // The limits keep a zero response from dividing by zero and a zero damping from never
    // settling. Damping above 1 counts as critical.
    return {2.0 * std::numbers::pi / std::max(spring.response, 0.001),
            std::clamp(spring.damping, 0.01, 1.0)};
}

} // namespace

double Spring::progress(double t) const {
    return motionOf(*this).position(t);
}

double Spring::settleSeconds() const {
    // With the defaults, omega is about 12.57 and zeta 0.8, which gives about 0.62 s.
    const Motion motion = motionOf(*this);
    // e^-6.2 is about 0.2 %: the rest of the motion is too small to see.
    return 6.2 / (motion.zeta * motion.omega);
}

QVariantList Spring::bezierCurve(int segments) const {
    const Motion motion = motionOf(*this);
    const double duration = settleSeconds();
    QVariantList curve;
    const double step = 1.0 / segments;
    for (int i = 0; i < segments; ++i) {
        const double u0 = i * step;
        const double u1 = (i + 1) * step;
        const double p0 = motion.position(u0 * duration);
        // The spring is still slightly off its end at the cut-off, so the last segment is made to
        // stop at exactly 1 with no slope.
        const double p1 = i + 1 == segments ? 1.0 : motion.position(u1 * duration);
        const double slope0 = motion.velocity(u0 * duration) * duration;
        const double slope1 = i + 1 == segments ? 0.0 : motion.velocity(u1 * duration) * duration;
        // Control points lie a third of a segment along the tangent at either end, so neighbouring
        // segments join smoothly.
        curve << u0 + step / 3 << p0 + slope0 * step / 3 << u1 - step / 3 << p1 - slope1 * step / 3
              << u1 << p1;
    }
    return curve;
}

} // namespace thrumlet
