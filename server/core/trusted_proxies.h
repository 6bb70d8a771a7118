// SPDX-License-Identifier: MIT
#pragma once
// Behind a reverse proxy every client arrives from the proxy's address. For connections from
// proxies the operator trusts, the client's own address comes from the header the proxy
// adds; from anyone else those headers are ignored, as anyone can write them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace thrumlet::server {

// One address or network; IPv4 is held mapped into IPv6.
struct AddressRange {
    std::array<std::uint8_t, 16> network{};
    unsigned prefixBits = 128;
    bool contains(const std::array<std::uint8_t, 16>& address) const;
};

// "192.0.2.7", "10.0.0.0/8", "::1", "2001:db8::/32" (brackets allowed around IPv6).
std::optional<AddressRange> parseAddressRange(std::string_view text);

class TrustedProxies {
public:
    // Adds a comma-separated list; false (and nothing added) when an item is not a range.
    bool add(std::string_view list);
    bool empty() const { return ranges_.empty(); }
    bool trusts(std::string_view address) const;

    // The client behind a request from `peer`, a trusted proxy: the right-most address of
    // X-Forwarded-For (all its header lines, joined by commas) that is not itself a trusted
    // proxy, or, without that header, of the "for" parameters of Forwarded. peer itself when
    // the headers name no one or the entry to use is not an address.
    std::string clientAddress(std::string_view peer, std::string_view forwardedFor,
                              std::string_view forwarded) const;

private:
    bool trusts(const std::array<std::uint8_t, 16>& address) const;

    std::vector<AddressRange> ranges_;
};

} // namespace thrumlet::server
