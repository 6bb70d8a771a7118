// SPDX-License-Identifier: MIT
#include "core/push_endpoint.h"

#include "core/address_ranges.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>

namespace thrumlet::server {
namespace {

// Splits a push URL into scheme, host, port and target, and decides whether such an endpoint may
// be used. isAcceptablePushEndpoint judges the parts that parsePushEndpoint returns instead of
// reading the text again, so a URL that does not parse is never accepted. The small helpers vet
// the host and port before the parser copies them into its result.
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// inet_pton needs a terminated string, which a string_view does not promise, so the text is
// copied.
bool isIpv6Address(std::string_view text) {
    std::array<unsigned char, 16> address{};
    return ::inet_pton(AF_INET6, std::string(text).c_str(), address.data()) == 1;
}

// Five digits at most keep stoi from overflowing; 0 and 65536 then fail the range test.
bool isPort(std::string_view text) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int value = std::stoi(std::string(text));
    return value >= 1 && value <= 65535;
}

// After 127. only digits and dots may follow, so a name like 127.example.com does not count as
// loopback.
bool isLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "::1")
        return true;
    if (host.substr(0, 4) != "127.")
        return false;
    return std::all_of(host.begin(), host.end(),
                       [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

} // namespace

std::optional<PushEndpoint> parsePushEndpoint(std::string_view url) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // refused as control characters.
    if (std::any_of(url.begin(), url.end(), [](char c) {
            return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '#' || c == '\\';
        }))
        return std::nullopt;
    PushEndpoint endpoint;
    constexpr std::string_view https = "https://";
    constexpr std::string_view http = "http://";
    if (url.substr(0, https.size()) == https) {
        url.remove_prefix(https.size());
    } else if (url.substr(0, http.size()) == http) {
        endpoint.tls = false;
        url.remove_prefix(http.size());
    } else {
        return std::nullopt;
    }
    // Only a path may follow the host: "https://host?x" is read differently by different
    // parsers.
    const auto pathStart = std::min(url.find('/'), url.size());
    std::string_view authority = url.substr(0, pathStart);
    const std::string_view target = url.substr(pathStart);
    // An @ or ? is refused only before the first slash; /a?b=1 is a valid target.
    if (authority.find_first_of("@?") != std::string_view::npos)
        return std::nullopt;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || !isIpv6Address(authority.substr(1, close - 1)))
            return std::nullopt;
        endpoint.host = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':' || !isPort(after.substr(1)))
                return std::nullopt;
            port = after.substr(1);
        }
    } else {
        // Splitting at the first colon makes host:80:90 fail, as isPort then sees 80:90.
        const auto colon = authority.find(':');
        const std::string_view host = authority.substr(0, colon);
        if (host.empty() || !std::all_of(host.begin(), host.end(), isNameCharacter))
            return std::nullopt;
        endpoint.host = std::string(host);
        if (colon != std::string_view::npos) {
            if (!isPort(authority.substr(colon + 1)))
                return std::nullopt;
            port = authority.substr(colon + 1);
        }
    }
    endpoint.port = port.empty() ? (endpoint.tls ? "443" : "80") : std::string(port);
    endpoint.target = target.empty() ? "/" : std::string(target);
    return endpoint;
}

bool isAcceptablePushEndpoint(std::string_view url, bool allowLoopbackHttp) {
    const auto endpoint = parsePushEndpoint(url);
    if (!endpoint)
        return false;
    // With the switch on, isNonPublicHost is not asked at all, so https to a private address
    // passes.
    if (endpoint->tls)
        return allowLoopbackHttp || !isNonPublicHost(endpoint->host);
    return allowLoopbackHttp && isLoopbackHost(endpoint->host);
}

} // namespace thrumlet::server
