// SPDX-License-Identifier: MIT
#pragma once
// The doorbell the server rings itself once a thump is stored: the "thump" broadcast every
// client already answers by reading its mailbox, carrying the stored row, so that a receiver
// can play it without waiting for that read. Clients that know nothing of the row's fields read
// as for any doorbell; the read still acknowledges the row, so it is handed on once.
#include "core/broadcast_content.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace thrumlet::server {

// The channel of a pairing code, as the app joins it.
std::string codeTopic(std::string_view code);

// The doorbell for stored row `id`; `senderKey` (the sender's presence key) lets the sending
// device pass over its own.
BroadcastContent thumpDoorbell(std::string_view code, std::int64_t id, std::string_view pattern,
                               std::string_view from, std::string_view senderKey);

} // namespace thrumlet::server
