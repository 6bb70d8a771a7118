// SPDX-License-Identifier: MIT
#include "views/spring.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace thrumlet;

TEST(SpringMotion, OvershootsByItsDampingAndSettles) {
    const Spring bouncy{0.16, 0.5};
    // The first peak of a spring with damping fraction z overshoots by e^(-pi z / sqrt(1-z^2)).
    const double expected = std::exp(-std::numbers::pi * 0.5 / std::sqrt(0.75));
    double peak = 0;
    for (double t = 0; t < bouncy.settleSeconds(); t += 0.001)
        peak = std::max(peak, bouncy.progress(t));
    EXPECT_NEAR(peak - 1.0, expected, 0.002);
    EXPECT_NEAR(bouncy.progress(bouncy.settleSeconds()), 1.0, 0.003);
    EXPECT_DOUBLE_EQ(bouncy.progress(0), 0.0);
    EXPECT_LT(Spring({0.16, 1.0}).progress(0.05), 1.0);
}
