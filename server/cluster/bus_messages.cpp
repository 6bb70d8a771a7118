// SPDX-License-Identifier: MIT
#include "cluster/bus_messages.h"

#include "core/bounded_json.h"

#include <charconv>

namespace thrumlet::server {
namespace {

using nlohmann::json;

// Translates broadcasts, presence changes and presence entries to and from MessagePack, and builds
// and parses the field names that pair a node with a member. Messages are maps with short keys:
// "k" gives the kind, "n" the node, and the other keys depend on the kind. Decoding checks types
// before it reads values and gives nothing when a required part is missing or of the wrong type.
// Single entries, set changes and node replacements share one entry layout.
json entryJson(const PresenceEntry& entry) {
    return {{"key", entry.key}, {"meta", entry.meta}};
}

std::optional<PresenceEntry> entryFrom(const json& value) {
    if (!value.is_object())
        return std::nullopt;
    const auto key = value.find("key");
    const auto meta = value.find("meta");
    if (key == value.end() || !key->is_string() || meta == value.end() || !meta->is_object())
        return std::nullopt;
    return PresenceEntry{key->get<std::string>(), *meta};
}

// binaryFrom reads these four parts by position, so their order and number must change in both
// places. The payload is written as MessagePack binary, the only type binaryFrom accepts for it.
json binaryJson(const UserBroadcast& broadcast) {
    return json::array({broadcast.userEvent, broadcast.metadata,
                        static_cast<int>(broadcast.encoding),
                        json::binary(std::vector<std::uint8_t>(broadcast.payload.begin(),
                                                               broadcast.payload.end()))});
}

std::optional<UserBroadcast> binaryFrom(const json& value) {
    if (!value.is_array() || value.size() != 4 || !value[0].is_string() || !value[1].is_string() ||
        !value[2].is_number_unsigned() || !value[3].is_binary())
        return std::nullopt;
    // Checked whole, before any narrowing: 4294967297 is not 1.
    const std::uint64_t encoding = value[2].get<std::uint64_t>();
    if (encoding != 0 && encoding != 1)
        return std::nullopt;
    const auto& bytes = value[3].get_binary();
    return UserBroadcast{"", value[0].get<std::string>(), value[1].get<std::string>(),
                         static_cast<PayloadEncoding>(encoding),
                         std::string(bytes.begin(), bytes.end())};
}

json changeJson(const RemotePresenceChange& change) {
    json out{{"n", change.node}};
    switch (change.kind) {
    case RemotePresenceChange::Kind::set:
        out["k"] = "s";
        out["m"] = change.member;
        out["e"] = entryJson(change.entry);
        break;
    case RemotePresenceChange::Kind::erase:
        out["k"] = "d";
        out["m"] = change.member;
        break;
    case RemotePresenceChange::Kind::replaceNode: {
        out["k"] = "r";
        // Pairs and not an object, because object keys are strings and members are numbers.
        json entries = json::array();
        for (const auto& [member, entry] : change.entries)
            entries.push_back(json::array({member, entryJson(entry)}));
        out["es"] = std::move(entries);
        break;
    }
    }
    return out;
}

// Insists on an unsigned number, because get would turn -1 into a huge member instead of failing.
std::optional<std::uint64_t> memberOf(const json& message) {
    const auto member = message.find("m");
    if (member == message.end() || !member->is_number_unsigned())
        return std::nullopt;
    return member->get<std::uint64_t>();
}

// The caller has already limited kind to "s", "d", "r" and "g", so whatever is not "s" or "d" is
// treated below as a change to the whole node.
std::optional<BusMessage> changeFrom(const std::string& kind, const std::string& node,
                                     const json& message) {
    RemotePresenceChange change;
    change.node = node;
    if (kind == "s" || kind == "d") {
        const auto member = memberOf(message);
        if (!member)
            return std::nullopt;
        change.member = *member;
        change.kind =
            kind == "s" ? RemotePresenceChange::Kind::set : RemotePresenceChange::Kind::erase;
        if (kind == "s") {
            const auto entry = message.find("e");
            if (entry == message.end())
                return std::nullopt;
            auto parsed = entryFrom(*entry);
            if (!parsed)
                return std::nullopt;
            change.entry = std::move(*parsed);
        }
        return change;
    }
    // "g" comes from the sweep of a dead node: all of its entries are gone.
    change.kind = RemotePresenceChange::Kind::replaceNode;
    // The entries stay empty. Encoding such a change again writes "r" with an empty list, not "g".
    if (kind == "g")
        return change;
    const auto entries = message.find("es");
    if (entries == message.end() || !entries->is_array())
        return std::nullopt;
    // One malformed item rejects the whole message, so a node is never replaced by part of its
    // list. If a member appears twice, the later entry wins.
    for (const json& item : *entries) {
        if (!item.is_array() || item.size() != 2 || !item[0].is_number_unsigned())
            return std::nullopt;
        auto entry = entryFrom(item[1]);
        if (!entry)
            return std::nullopt;
        change.entries[item[0].get<std::uint64_t>()] = std::move(*entry);
    }
    return change;
}

} // namespace

std::string encodeBusMessage(const BusMessage& message) {
    json out;
    if (const auto* broadcast = std::get_if<BusBroadcast>(&message)) {
        // The JSON library makes an object of this list because each element is a pair that starts
        // with a string. "t" is written even when null, "x" only when there is a binary payload.
        out = {{"k", "b"}, {"n", broadcast->node}, {"t", broadcast->content.textPayload}};
        if (broadcast->content.binary)
            out["x"] = binaryJson(*broadcast->content.binary);
    } else {
        out = changeJson(std::get<RemotePresenceChange>(message));
    }
    const auto bytes = json::to_msgpack(out);
    return std::string(bytes.begin(), bytes.end());
}

std::optional<BusMessage> decodeBusMessage(std::string_view bytes) {
    const auto parsed = parseBoundedMsgpack(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const json& message = *parsed;
    const auto kind = message.find("k");
    const auto node = message.find("n");
    // The node is required for every kind, and an empty name is refused like a missing one.
    if (kind == message.end() || !kind->is_string() || node == message.end() ||
        !node->is_string() || node->get_ref<const std::string&>().empty())
        return std::nullopt;
    const auto& kindText = kind->get_ref<const std::string&>();
    if (kindText == "b") {
        BusBroadcast broadcast{node->get<std::string>(), {}};
        if (const auto text = message.find("t"); text != message.end())
            broadcast.content.textPayload = *text;
        if (const auto binary = message.find("x"); binary != message.end()) {
            broadcast.content.binary = binaryFrom(*binary);
            // A malformed "x" rejects the message instead of passing it on as text only.
            if (!broadcast.content.binary)
                return std::nullopt;
        }
        // Null passes as well as an object, so a broadcast can carry just a binary payload; an
        // array, string or number is refused.
        if (!broadcast.content.textPayload.is_null() && !broadcast.content.textPayload.is_object())
            return std::nullopt;
        return broadcast;
    }
    if (kindText == "s" || kindText == "d" || kindText == "r" || kindText == "g")
        return changeFrom(kindText, node->get<std::string>(), message);
    return std::nullopt;
}

std::string encodePresenceEntry(const PresenceEntry& entry) {
    const auto bytes = json::to_msgpack(entryJson(entry));
    return std::string(bytes.begin(), bytes.end());
}

std::optional<PresenceEntry> decodePresenceEntry(std::string_view bytes) {
    const auto parsed = parseBoundedMsgpack(bytes);
    if (!parsed)
        return std::nullopt;
    // No object check is needed here as in decodeBusMessage, because entryFrom makes it.
    return entryFrom(*parsed);
}

std::string presenceField(const std::string& node, std::uint64_t member) {
    return node + "|" + std::to_string(member);
}

std::optional<PresenceFieldName> parsePresenceField(std::string_view field) {
    // Splits at the last bar, since the member after it is only digits while a node name may
    // contain bars: "a|b|7" gives node "a|b" and member 7. A bar at position 0 would mean an empty
    // node.
    const auto bar = field.rfind('|');
    if (bar == std::string_view::npos || bar == 0)
        return std::nullopt;
    const std::string_view digits = field.substr(bar + 1);
    std::uint64_t member = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), member);
    // from_chars stops at the first character it cannot use, so "7x" is caught only by comparing
    // end. Signs and spaces fail at once, and a number too large for 64 bits sets error.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return PresenceFieldName{std::string(field.substr(0, bar)), member};
}

} // namespace thrumlet::server
