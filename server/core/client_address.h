// SPDX-License-Identifier: MIT
#pragma once
// The key under which a client's calls are counted: its IPv4 address, or the /64 network of
// its IPv6 address, since one IPv6 user is routinely handed a whole /64.
#include <string>
#include <string_view>

namespace thrumlet::server {

// "2001:db8:1:2::/64" for any address in that /64; IPv4 (also mapped into IPv6) as itself;
// text that is not an address is returned unchanged.
std::string limiterKey(std::string_view address);

} // namespace thrumlet::server
