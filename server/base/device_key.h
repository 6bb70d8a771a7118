// SPDX-License-Identifier: MIT
#pragma once
// A device's private id acts for it in mailbox calls; only its public key (what the app shows
// as its presence key) is stored, so neither presence nor the database gives the id away.
#include <string>
#include <string_view>

namespace thrumlet::server {

// Lower-case hex of SHA-256 over the id's bytes: 64 characters.
std::string deviceKey(std::string_view privateId);

} // namespace thrumlet::server
