// SPDX-License-Identifier: MIT
#include "core/trusted_proxies.h"

#include <arpa/inet.h>
#include <charconv>

namespace thrumlet::server {
namespace {

// Reads addresses and networks into 16-byte IPv6 form, with IPv4 mapped in, so that one bit
// comparison serves both families. add() fills the list of ranges, and clientAddress() walks the
// forwarded entries from right to left, testing each against that list until one falls outside it.
// Text that does not parse comes back as an empty optional, which add() turns into false and
// clientAddress() into the peer's own address. clientAddress() does not test the peer itself: that
// is left to its caller.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// An empty text still gives one empty part, and "a,,b" gives three, so a trailing comma in the
// list given to add() makes it fail. The parts are views into the text.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        text.remove_prefix(end + 1);
    }
}

std::optional<std::array<std::uint8_t, 16>> parseAddress(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    const std::string copy(text);
    std::array<std::uint8_t, 16> address{};
    if (::inet_pton(AF_INET6, copy.c_str(), address.data()) == 1)
        return address;
    if (::inet_pton(AF_INET, copy.c_str(), address.data() + 12) != 1)
        return std::nullopt;
    address[10] = address[11] = 0xFF;
    return address;
}

// A forwarded entry may carry a port: "192.0.2.7:4711" or "[2001:db8::1]:4711".
std::optional<std::array<std::uint8_t, 16>> parseForwardedEntry(std::string_view entry) {
    entry = trimmed(entry);
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
        entry = entry.substr(1, entry.size() - 2);
    if (!entry.empty() && entry.front() == '[') {
        const auto close = entry.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        return parseAddress(entry.substr(0, close + 1));
    }
    if (const auto colon = entry.find(':');
        colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos)
        entry = entry.substr(0, colon);
    return parseAddress(entry);
}

// Mapped addresses print as plain IPv4, so a client gets the same text whichever form the header
// used.
std::string addressText(const std::array<std::uint8_t, 16>& address) {
    std::array<char, INET6_ADDRSTRLEN> out{};
    bool mapped = address[10] == 0xFF && address[11] == 0xFF;
    for (std::size_t i = 0; i < 10; ++i)
        mapped = mapped && address[i] == 0;
    if (mapped)
        ::inet_ntop(AF_INET, address.data() + 12, out.data(), out.size());
    else
        ::inet_ntop(AF_INET6, address.data(), out.data(), out.size());
    return out.data();
}

// The "for" values of a Forwarded header, in order.
std::vector<std::string_view> forwardedForValues(std::string_view header) {
    std::vector<std::string_view> entries;
    for (const std::string_view element : split(header, ','))
        for (const std::string_view pair : split(element, ';')) {
            const std::string_view item = trimmed(pair);
            const auto equals = item.find('=');
            if (equals == std::string_view::npos)
                continue;
            std::string name(trimmed(item.substr(0, equals)));
            // Parameter names match in any case, so "For=" counts too.
            for (char& c : name)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (name == "for")
                entries.push_back(item.substr(equals + 1));
        }
    return entries;
}

} // namespace

bool AddressRange::contains(const std::array<std::uint8_t, 16>& address) const {
    for (unsigned bit = 0; bit < prefixBits; ++bit) {
        const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (bit % 8));
        if ((address[bit / 8] & mask) != (network[bit / 8] & mask))
            return false;
    }
    return true;
}

std::optional<AddressRange> parseAddressRange(std::string_view text) {
    text = trimmed(text);
    const auto slash = text.find('/');
    const auto address = parseAddress(text.substr(0, slash));
    if (!address)
        return std::nullopt;
    const bool v4 = text.substr(0, slash).find(':') == std::string_view::npos;
    AddressRange range{*address, 128};
    if (slash == std::string_view::npos)
        return range;
    const std::string_view bits = text.substr(slash + 1);
    unsigned prefix = 0;
    const auto [end, error] = std::from_chars(bits.data(), bits.data() + bits.size(), prefix);
    // from_chars stops at the first character that is no digit, so the end is checked as well:
    // "8x" is refused.
    if (error != std::errc() || end != bits.data() + bits.size() || bits.empty() ||
        prefix > (v4 ? 32u : 128u))
        return std::nullopt;
    range.prefixBits = v4 ? prefix + 96 : prefix;
    return range;
}

bool TrustedProxies::add(std::string_view list) {
    // Collected apart first, so that a bad item late in the list leaves ranges_ untouched.
    std::vector<AddressRange> added;
    for (const std::string_view item : split(list, ',')) {
        const auto range = parseAddressRange(item);
        if (!range)
            return false;
        added.push_back(*range);
    }
    ranges_.insert(ranges_.end(), added.begin(), added.end());
    return true;
}

bool TrustedProxies::trusts(std::string_view address) const {
    const auto parsed = parseAddress(address);
    return parsed && trusts(*parsed);
}

bool TrustedProxies::trusts(const std::array<std::uint8_t, 16>& address) const {
    for (const AddressRange& range : ranges_)
        if (range.contains(address))
            return true;
    return false;
}

std::string TrustedProxies::clientAddress(std::string_view peer, std::string_view forwardedFor,
                                          std::string_view forwarded) const {
    std::vector<std::string_view> entries;
    if (!trimmed(forwardedFor).empty())
        entries = split(forwardedFor, ',');
    else if (!trimmed(forwarded).empty())
        entries = forwardedForValues(forwarded);
    // Entries left of the first untrusted one were written by the client and prove nothing.
    std::optional<std::array<std::uint8_t, 16>> leftmost;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        const auto address = parseForwardedEntry(*entry);
        if (!address)
            return std::string(peer);
        if (!trusts(*address))
            return addressText(*address);
        leftmost = address;
    }
    // When every entry is a trusted proxy, the left-most one, the furthest from this server, is
    // taken as the client.
    return leftmost ? addressText(*leftmost) : std::string(peer);
}

} // namespace thrumlet::server
