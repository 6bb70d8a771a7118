// SPDX-License-Identifier: MIT
#include "core/client_address.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstdint>

namespace thrumlet::server {

// Parses the address as IPv6 and picks the key from the result: text that inet_pton refuses, plain
// IPv4 included, comes back unchanged, an IPv4-mapped address as dotted IPv4, any other with its
// last 64 bits zeroed.
std::string limiterKey(std::string_view address) {
    const std::string text(address);
    std::array<std::uint8_t, 16> v6{};
    if (::inet_pton(AF_INET6, text.c_str(), v6.data()) != 1)
        return text;
    bool mapped = v6[10] == 0xFF && v6[11] == 0xFF;
    for (std::size_t i = 0; i < 10; ++i)
        mapped = mapped && v6[i] == 0;
    std::array<char, INET6_ADDRSTRLEN> out{};
    if (mapped) {
        ::inet_ntop(AF_INET, v6.data() + 12, out.data(), out.size());
        return out.data();
    }
    std::fill(v6.begin() + 8, v6.end(), 0);
    ::inet_ntop(AF_INET6, v6.data(), out.data(), out.size());
    return std::string(out.data()) + "/64";
}

} // namespace thrumlet::server
