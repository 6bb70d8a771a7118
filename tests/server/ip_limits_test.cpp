// SPDX-License-Identifier: MIT
#include "core/client_address.h"
#include "core/ip_limits.h"

#include <gtest/gtest.h>

using namespace thrumlet::server;
using namespace std::chrono_literals;

// Checks what one address may use up: open connections, which a close gives back, and joins, RPC
// calls, codes and device ids, which time gives back. A call that is allowed also spends
// allowance, so the order of the expectations matters. The timed tests hand the limiter a clock
// that reads a local variable by reference, so moving that variable moves time without sleeping.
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
    // The numbers are connections, joins per minute and RPC calls per minute.
    AddressLimiter limiter({10, 3, 60}, [&] { return now; });
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(limiter.allowJoin("a"));
    EXPECT_FALSE(limiter.allowJoin("a"));
    EXPECT_TRUE(limiter.allowJoin("b"));
    now += 20s; // a third of a minute gives back one join
    EXPECT_TRUE(limiter.allowJoin("a"));
    // 20 of 60 seconds at 3 joins a minute return exactly one, which the line before has spent.
    EXPECT_FALSE(limiter.allowJoin("a"));

    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(limiter.allowRpc("a"));
    EXPECT_FALSE(limiter.allowRpc("a"));
    // Ten minutes at 60 a minute would add up to 600, yet the 61st call is still refused.
    now += 10min; // never more than one minute's allowance
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(limiter.allowRpc("a"));
    EXPECT_FALSE(limiter.allowRpc("a"));
}

// An IPv4 address written in IPv6 form is keyed as plain IPv4; cut to 64 bits, all of those would
// share "::/64". Text that is no address is its own key.
TEST(LimiterKey, GroupsIpv6ByItsSlash64) {
    const std::pair<const char*, const char*> cases[] = {
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"192.0.2.7", "192.0.2.7"},
        {"not an address", "not an address"},
    };
    for (const auto& [address, key] : cases)
        EXPECT_EQ(limiterKey(address), key) << address;
}

TEST(AddressLimiter, DistinctCodesPerHourAreLimitedRepeatsAreNot) {
    auto now = std::chrono::steady_clock::time_point{};
    AddressLimits limits;
    limits.codesPerHour = 3;
    AddressLimiter limiter(limits, [&] { return now; });
    for (const char* code : {"AAAAAA", "BBBBBB", "CCCCCC"})
        EXPECT_TRUE(limiter.allowCode("guesser", code));
    EXPECT_FALSE(limiter.allowCode("guesser", "DDDDDD"));
    EXPECT_TRUE(limiter.allowCode("guesser", "BBBBBB")) << "a code already used stays usable";
    EXPECT_TRUE(limiter.allowCode("someone else", "DDDDDD"));
    now += std::chrono::minutes(61);
    EXPECT_TRUE(limiter.allowCode("guesser", "DDDDDD"));

    // Device ids count apart from codes, the same way.
    limits.devicesPerHour = 2;
    AddressLimiter devices(limits, [&] { return now; });
    EXPECT_TRUE(devices.allowDevice("a", "phone"));
    EXPECT_TRUE(devices.allowDevice("a", "desk"));
    EXPECT_FALSE(devices.allowDevice("a", "made-up-1"));
    EXPECT_TRUE(devices.allowDevice("a", "phone"));
    // Both device places were taken above, yet a code still passes.
    EXPECT_TRUE(devices.allowCode("a", "AAAAAA"));
    now += std::chrono::minutes(61);
    EXPECT_TRUE(devices.allowDevice("a", "made-up-1"));

    EXPECT_EQ(codeOfTopic("realtime:thrumlet-K7PQ2M"), "K7PQ2M");
    EXPECT_EQ(codeOfTopic("thrumlet-K7PQ2M"), "K7PQ2M");
    // A topic without the known prefix counts whole as its own code.
    EXPECT_EQ(codeOfTopic("room:lobby"), "room:lobby");
}
