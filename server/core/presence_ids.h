// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace thrumlet::server {

// A fresh, process-unique presence reference ("phx_ref").
std::string newPresenceRef();
// A random version-4 UUID, the presence key of a member that gave none.
std::string newPresenceKey();

} // namespace thrumlet::server
