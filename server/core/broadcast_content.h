// SPDX-License-Identifier: MIT
#pragma once
#include "core/wire.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace thrumlet::server {

// A broadcast in the forms members can read: the JSON payload ({"type","event","payload"})
// for text frames, and the binary user broadcast. Either may be missing.
struct BroadcastContent {
    nlohmann::json textPayload;
    std::optional<UserBroadcast> binary;
};

} // namespace thrumlet::server
