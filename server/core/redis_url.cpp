// SPDX-License-Identifier: MIT
#include "core/redis_url.h"

#include "core/url_parts.h"

#include <charconv>

namespace thrumlet::server {
namespace {

constexpr std::string_view scheme = "redis://";

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both hex digits must lie inside the text: "%41" becomes 'A', while a trailing "%4" is
        // refused.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// The whole text must be the number: "6379x" stops early and 65536 does not fit a 16-bit port, so
// both give nullopt.
template <typename Number> std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::string RedisAddress::display() const {
    // An IPv6 host needs brackets to keep its colons apart from the port's, as in "[::1]:6379/0".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/" +
           std::to_string(database);
}

std::optional<std::pair<std::size_t, std::size_t>> redisUrlPasswordSpan(std::string_view url) {
    if (url.substr(0, scheme.size()) != scheme)
        return std::nullopt;
    // The authority ends where parseRedisUrl ends it, so that a password holding '?' or '#'
    // is found too.
    const std::size_t start = scheme.size();
    // Without a '/' end is npos, and end - start still exceeds the text, so substr takes all that
    // is left.
    const std::size_t end = url.find('/', start);
    const std::string_view authority = url.substr(start, end - start);
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto colon = authority.find(':');
    if (colon == std::string_view::npos || colon > at)
        return std::nullopt;
    return std::make_pair(start + colon + 1, at - colon - 1);
}

std::optional<RedisAddress> parseRedisUrl(std::string_view url) {
    if (url.substr(0, scheme.size()) != scheme)
        return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    const std::size_t pathStart = rest.find('/');
    std::string_view authority = rest.substr(0, pathStart);
    std::string_view path = pathStart == std::string_view::npos ? "" : rest.substr(pathStart + 1);
    RedisAddress address;
    // The last '@' is the divider, so a password may hold an unescaped one.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view credentials = authority.substr(0, at);
        authority = authority.substr(at + 1);
        // Credentials without a colon are all user name, with an empty password.
        const auto colon = credentials.find(':');
        const auto user = percentDecoded(credentials.substr(0, colon));
        const auto password = percentDecoded(
            colon == std::string_view::npos ? std::string_view() : credentials.substr(colon + 1));
        if (!user || !password)
            return std::nullopt;
        address.user = *user;
        address.password = *password;
    }
    const auto parts = splitHostAndPort(authority);
    if (!parts)
        return std::nullopt;
    const std::string_view host = parts->host;
    // The authority runs up to '/', so a query or fragment put straight after the host ends up
    // here and is refused.
    if (host.empty() || host.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;
    address.host = std::string(host);
    if (parts->port) {
        const auto value = number<std::uint16_t>(*parts->port);
        if (!value || *value == 0)
            return std::nullopt;
        address.port = *value;
    }
    // A bare trailing '/' leaves the default database.
    if (!path.empty()) {
        const auto database = number<unsigned>(path);
        if (!database)
            return std::nullopt;
        address.database = *database;
    }
    return address;
}

} // namespace thrumlet::server
