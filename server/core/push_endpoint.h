// SPDX-License-Identifier: MIT
#pragma once
// The one reading of a push endpoint URL, for registration and for delivery alike.
#include <optional>
#include <string>
#include <string_view>

namespace thrumlet::server {

struct PushEndpoint {
    bool tls = true;
    std::string host;   // an IPv6 address without its brackets
    std::string port;   // the scheme's own when the URL names none
    std::string target; // path and query, at least "/"
};

// https://host[:port][/path[?query]], or the same with http://. Refused: a user part, a
// fragment, a backslash, spaces or control characters, a host other than a name of letters,
// digits, dots, hyphens and underscores or an IP address ([…] for IPv6), a port outside 1 to
// 65535. Whatever a parser could read two ways is refused rather than guessed.
std::optional<PushEndpoint> parsePushEndpoint(std::string_view url);

// https:// to a public host; with allowLoopbackHttp (tests only) also https:// to any host and
// http:// to loopback.
bool isAcceptablePushEndpoint(std::string_view url, bool allowLoopbackHttp);

} // namespace thrumlet::server
