// SPDX-License-Identifier: MIT
#include "core/redact.h"

namespace thrumlet::server {

// Shortens values for logs: a code to its first two bytes, an endpoint to what precedes the first
// '/', '?' or '#' after "://".
std::string redactedCode(std::string_view code) {
    return std::string(code.substr(0, 2)) + "…";
}

std::string redactedEndpoint(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return "…";
    const auto hostStart = scheme + 3;
    const auto hostEnd = url.find_first_of("/?#", hostStart);
    return std::string(url.substr(0, hostEnd)) + "/…";
}

} // namespace thrumlet::server
