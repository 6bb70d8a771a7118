// SPDX-License-Identifier: MIT
#pragma once
// What nodes publish on a topic's Redis channel, and the presence entries they keep in the
// topic's Redis hash, as MessagePack (binary payloads pass unchanged).
#include "core/broadcast_content.h"
#include "core/remote_presence.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace thrumlet::server {

struct BusBroadcast {
    std::string node;
    BroadcastContent content;
};

using BusMessage = std::variant<BusBroadcast, RemotePresenceChange>;

std::string encodeBusMessage(const BusMessage& message);
// Nothing for bytes that are not a message of this format. A binary broadcast comes back
// with an empty topic; the receiver fills in its own.
std::optional<BusMessage> decodeBusMessage(std::string_view bytes);

std::string encodePresenceEntry(const PresenceEntry& entry);
std::optional<PresenceEntry> decodePresenceEntry(std::string_view bytes);

// The hash field of one member's entry: "NODE|MEMBER".
std::string presenceField(const std::string& node, std::uint64_t member);
struct PresenceFieldName {
    std::string node;
    std::uint64_t member = 0;
};
std::optional<PresenceFieldName> parsePresenceField(std::string_view field);

} // namespace thrumlet::server
