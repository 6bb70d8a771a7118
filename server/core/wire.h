// SPDX-License-Identifier: MIT
#pragma once
// The channel wire formats: vsn 1.0.0 (one JSON object per text frame), vsn 2.0.0 (JSON
// arrays in text frames, plus the two binary user-broadcast frames).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace thrumlet::server {

enum class ProtocolVersion { v1, v2 };

// An absent or empty vsn means 1.0.0; anything but the two known versions is refused.
std::optional<ProtocolVersion> parseProtocolVersion(std::string_view vsn);

struct Message {
    nlohmann::json joinRef; // null or a string
    nlohmann::json ref;     // null or a string
    std::string topic;
    std::string event;
    nlohmann::json payload;
};

std::optional<Message> decodeTextFrame(std::string_view text, ProtocolVersion version);
// V1 output never carries a join_ref.
std::string encodeTextFrame(const Message& message, ProtocolVersion version);

enum class PayloadEncoding : unsigned char { binary = 0, json = 1 };

// Client to server (kind 3).
struct BroadcastPush {
    std::string joinRef;
    std::string ref;
    std::string topic;
    std::string userEvent;
    std::string metadata;
    PayloadEncoding encoding = PayloadEncoding::json;
    std::string payload;
};
std::optional<BroadcastPush> decodeBroadcastPush(std::string_view frame);

// Server to client (kind 4). Returns nothing when a field is too long for its size byte.
struct UserBroadcast {
    std::string topic;
    std::string userEvent;
    std::string metadata;
    PayloadEncoding encoding = PayloadEncoding::json;
    std::string payload;
};
std::optional<std::string> encodeUserBroadcast(const UserBroadcast& broadcast);
std::optional<UserBroadcast> decodeUserBroadcast(std::string_view frame);
std::string encodeBroadcastPush(const BroadcastPush& push);

} // namespace thrumlet::server
