// SPDX-License-Identifier: MIT
#include "core/trusted_proxies.h"

#include <gtest/gtest.h>

using namespace thrumlet::server;

// Checks how a list of trusted ranges is parsed and matched, then how that list picks the client
// out of forwarding headers. Text given to add becomes ranges, trusts tests one address against
// them, and clientAddress walks a header from its right end past the trusted entries. Both tests
// compare tables of inputs with expected results.
TEST(AddressRanges, AddressesAndNetworksOfBothFamilies) {
    TrustedProxies proxies;
    ASSERT_TRUE(proxies.add("192.0.2.7, 10.0.0.0/8,::1,[2001:db8::]/32,198.51.100.0/0"));
    const std::pair<const char*, bool> cases[] = {
        {"192.0.2.7", true},       {"192.0.2.8", true}, // inside 198.51.100.0/0: everything IPv4
        {"::ffff:10.1.2.3", true}, {"::1", true},          {"::2", false},
        {"2001:db8:1::5", true},   {"2001:db9::5", false}, {"not an address", false},
    };
    for (const auto& [address, trusted] : cases)
        EXPECT_EQ(proxies.trusts(address), trusted) << address;

    TrustedProxies narrow;
    ASSERT_TRUE(narrow.add("10.0.0.0/8"));
    EXPECT_TRUE(narrow.trusts("10.255.255.255"));
    EXPECT_FALSE(narrow.trusts("11.0.0.0"));
    EXPECT_FALSE(narrow.trusts("::a00:1")) << "IPv6 outside the mapped range";
    // Prefixes stop at 32 bits for IPv4 and 128 for IPv6, and the comma in "::1," leaves an empty
    // entry that spoils the whole list.
    for (const char* wrong :
         {"", "10.0.0.0/", "10.0.0.0/33", "::/129", "10.0.0.0/8x", "1.2.3", "host.example", "::1,"})
        EXPECT_FALSE(TrustedProxies().add(wrong)) << wrong;
}

TEST(ForwardedClient, RightMostEntryNoTrustedProxyWrote) {
    TrustedProxies proxies;
    ASSERT_TRUE(proxies.add("127.0.0.1,10.0.0.0/8"));
    struct Case {
        const char* forwardedFor;
        const char* forwarded;
        const char* client;
    };
    const Case cases[] = {
        {"203.0.113.5", "", "203.0.113.5"},
        {"198.51.100.1, 203.0.113.5", "", "203.0.113.5"}, // the left one is the client's word
        {"203.0.113.5, 10.1.1.1", "", "203.0.113.5"},     // through a second trusted proxy
        {"203.0.113.5,10.1.1.1,127.0.0.1", "", "203.0.113.5"},
        {"10.2.2.2, 10.1.1.1", "", "10.2.2.2"}, // only proxies: the farthest one
        {"203.0.113.5:4711", "", "203.0.113.5"},
        {"[2001:db8::7]:4711", "", "2001:db8::7"},
        {"2001:db8::7", "", "2001:db8::7"},
        {"203.0.113.5, garbage", "", "127.0.0.1"}, // unreadable where it matters: the peer
        {"", "", "127.0.0.1"},
        {"", "for=203.0.113.5;proto=https", "203.0.113.5"},
        {"", R"(for=198.51.100.1, For="[2001:db8::7]:4711";by=10.1.1.1)", "2001:db8::7"},
        {"", "for=unknown", "127.0.0.1"},
        {"", "proto=https", "127.0.0.1"},
        {"203.0.113.5", "for=198.51.100.1", "203.0.113.5"}, // X-Forwarded-For first
    };
    for (const Case& c : cases)
        EXPECT_EQ(proxies.clientAddress("127.0.0.1", c.forwardedFor, c.forwarded), c.client)
            << c.forwardedFor << " | " << c.forwarded;
}
