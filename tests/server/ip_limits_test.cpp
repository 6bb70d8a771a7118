// SPDX-License-Identifier: MIT
#include "core/ip_limits.h"

#include <gtest/gtest.h>

using namespace thrumlet::server;
using namespace std::chrono_literals;

TEST(AddressLimiter, ConnectionsPerAddressAreCountedAndReleased) {
    AddressLimiter limiter({2, 10, 10});
    EXPECT_TRUE(limiter.openConnection("127.0.0.1"));
    EXPECT_TRUE(limiter.openConnection("127.0.0.1"));
    EXPECT_FALSE(limiter.openConnection("127.0.0.1"));
    EXPECT_TRUE(limiter.openConnection("127.0.0.2")); // another address has its own share
    limiter.closeConnection("127.0.0.1");
    EXPECT_TRUE(limiter.openConnection("127.0.0.1"));
}

TEST(AddressLimiter, CallsPerMinuteRefillOverTime) {
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    AddressLimiter limiter({10, 3, 60}, [&] { return now; });
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(limiter.allowJoin("a"));
    EXPECT_FALSE(limiter.allowJoin("a"));
    EXPECT_TRUE(limiter.allowJoin("b"));
    now += 20s; // a third of a minute gives back one join
    EXPECT_TRUE(limiter.allowJoin("a"));
    EXPECT_FALSE(limiter.allowJoin("a"));

    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(limiter.allowRpc("a"));
    EXPECT_FALSE(limiter.allowRpc("a"));
    now += 10min; // never more than one minute's allowance
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(limiter.allowRpc("a"));
    EXPECT_FALSE(limiter.allowRpc("a"));
}
