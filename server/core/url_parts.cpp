// SPDX-License-Identifier: MIT
#include "core/url_parts.h"

namespace thrumlet::server {

// Takes URL text apart without copying: the host and port handed back are views into the
// authority, which must outlive them. Neither part is checked further, so an empty host or a port
// that is no number passes.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<HostAndPort> splitHostAndPort(std::string_view authority) {
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // For "[::1]:80" close is 4: the host is "::1", and the ":80" after the bracket gives port
        // "80".
        HostAndPort parts{authority.substr(1, close - 1), std::nullopt};
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            parts.port = after.substr(1);
        }
        return parts;
    }
    // An IPv6 address only in brackets: "::1" is not host ":" and port 1.
    if (authority.find(':') != authority.rfind(':'))
        return std::nullopt;
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos)
        return HostAndPort{authority.substr(0, colon), authority.substr(colon + 1)};
    return HostAndPort{authority, std::nullopt};
}

} // namespace thrumlet::server
