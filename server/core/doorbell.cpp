// SPDX-License-Identifier: MIT
#include "core/doorbell.h"

#include <nlohmann/json.hpp>

namespace thrumlet::server {

// Builds one event in two forms from the same row: a JSON object for text frames and a
// UserBroadcast whose payload is that row dumped as JSON. Both functions keep no state.
std::string codeTopic(std::string_view code) {
    return "realtime:thrumlet-" + std::string(code);
}

BroadcastContent thumpDoorbell(std::string_view code, std::int64_t id, std::string_view pattern,
                               std::string_view from, std::string_view senderKey) {
    const nlohmann::json row{{"id", id},
                             {"pattern", std::string(pattern)},
                             {"from_name", std::string(from)},
                             {"from_key", std::string(senderKey)}};
    BroadcastContent content;
    content.textPayload = {{"type", "broadcast"}, {"event", "thump"}, {"payload", row}};
    // Invalid UTF-8 in a name or pattern is replaced in this dump, where the default handler would
    // throw.
    content.binary =
        UserBroadcast{codeTopic(code), "thump", "", PayloadEncoding::json,
                      row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
    return content;
}

} // namespace thrumlet::server
