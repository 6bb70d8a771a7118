// SPDX-License-Identifier: MIT
#pragma once
// Which hosts a push may not be sent to: this machine and the private networks around it,
// so that a registered endpoint cannot turn the server against its own neighbourhood.
#include <string_view>

namespace thrumlet::server {

// True for "localhost" and for IPv4 or IPv6 literals (brackets allowed) that are loopback,
// private, link-local, shared, unspecified, multicast or broadcast addresses, also when an
// IPv4 address is mapped into IPv6. Host names and public addresses give false.
bool isNonPublicHost(std::string_view host);

} // namespace thrumlet::server
