// SPDX-License-Identifier: MIT
#include "core/address_ranges.h"

#include <arpa/inet.h>
#include <array>
#include <cstdint>
#include <string>

namespace thrumlet::server {
namespace {

// Judges a host by its text alone; no name is ever looked up. isNonPublicHost tries the localhost
// names first, then an IPv4 literal, then an IPv6 one, and text that is none of these gives false.
// An IPv4 address mapped into IPv6 goes through the same table as a plain one.
bool isNonPublicV4(const std::array<std::uint8_t, 4>& a) {
    // The masks keep the leading bits of the second byte: 100.64 to 100.127 match the first,
    // 172.16 to 172.31 the second.
    return a[0] == 0 || a[0] == 10 || a[0] == 127 || (a[0] == 100 && (a[1] & 0xC0) == 64) ||
           (a[0] == 169 && a[1] == 254) || (a[0] == 172 && (a[1] & 0xF0) == 16) ||
           (a[0] == 192 && a[1] == 168) || (a[0] == 192 && a[1] == 0 && a[2] == 0) ||
           a[0] >= 224; // multicast, reserved and broadcast
}

} // namespace

bool isNonPublicHost(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host == "localhost" || (host.size() > 10 && host.substr(host.size() - 10) == ".localhost"))
        return true;
    // inet_pton needs a terminating zero, which a string_view does not promise.
    const std::string text(host);
    std::array<std::uint8_t, 4> v4{};
    if (::inet_pton(AF_INET, text.c_str(), v4.data()) == 1)
        return isNonPublicV4(v4);
    std::array<std::uint8_t, 16> v6{};
    if (::inet_pton(AF_INET6, text.c_str(), v6.data()) != 1)
        return false;
    bool zeroPrefix = true; // the first 80 bits
    for (std::size_t i = 0; i < 10; ++i)
        zeroPrefix = zeroPrefix && v6[i] == 0;
    if (zeroPrefix && v6[10] == 0xFF && v6[11] == 0xFF)
        return isNonPublicV4({v6[12], v6[13], v6[14], v6[15]});
    if (zeroPrefix && v6[10] == 0 && v6[11] == 0)
        return true;                 // unspecified, loopback and the old IPv4-compatible form
    return (v6[0] & 0xFE) == 0xFC || // unique local
           (v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80) || // link-local
           v6[0] == 0xFF;                               // multicast
}

} // namespace thrumlet::server
