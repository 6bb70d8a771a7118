/*
 * Checks the spring in two forms: progress sampled over time against the known overshoot formula,
 * and the list of numbers that bezierCurve makes for an easing curve.
 */
#include "interface/spring.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace thrumlet;

TEST(SpringMotion, OvershootsByItsDampingAndSettles) {
    const Spring bouncy{0.16, 0.5};
    // The first peak of a spring with damping fraction z overshoots by e^(-pi z / sqrt(1-z^2)).
    const double expected = std::exp(-std::numbers::pi * 0.5 / std::sqrt(0.75));
    // With damping 0.5 the expected overshoot is about 0.163, so the peak should come out near
    // 1.163.
    double peak = 0;
    for (double t = 0; t < bouncy.settleSeconds(); t += 0.001)
        peak = std::max(peak, bouncy.progress(t));
    EXPECT_NEAR(peak - 1.0, expected, 0.002);
    EXPECT_NEAR(bouncy.progress(bouncy.settleSeconds()), 1.0, 0.003);
    EXPECT_DOUBLE_EQ(bouncy.progress(0), 0.0);
    // At a damping fraction of 1 the spring is critically damped and is still short of its target
    // here.
    EXPECT_LT(Spring({0.16, 1.0}).progress(0.05), 1.0);
}

TEST(SpringMotion, CurveRunsFromStartToEndInSegments) {
    const QVariantList curve = Spring{0.25, 0.75}.bezierCurve(10);
    // Each of the 10 segments takes three points of x and y, so 6 numbers, 60 in all.
    ASSERT_EQ(curve.size(), 60);
    EXPECT_DOUBLE_EQ(curve[curve.size() - 2].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(curve[curve.size() - 1].toDouble(), 1.0);
    // Index 4, then 10, 16 and so on, holds the x of a segment's end point. Time must move
    // strictly forward, starting above 0.
    for (qsizetype i = 4; i < curve.size(); i += 6)
        EXPECT_GT(curve[i].toDouble(), i == 4 ? 0.0 : curve[i - 6].toDouble());
}
