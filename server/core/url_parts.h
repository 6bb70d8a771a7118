// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

namespace thrumlet::server {

// The value of one hexadecimal digit, or -1.
int hexDigitValue(char c);

struct HostAndPort {
    std::string_view host;
    // Present when the authority names a port, even an empty one ("host:").
    std::optional<std::string_view> port;
};

// Splits "host", "host:port", "[v6]" or "[v6]:port". Brackets are taken off an IPv6 host.
// Nothing when a bracket is not closed or is followed by anything but a port, or when an
// unbracketed host holds a colon.
std::optional<HostAndPort> splitHostAndPort(std::string_view authority);

} // namespace thrumlet::server
