// SPDX-License-Identifier: MIT
#pragma once
// JSON from clients, refused when nested deeper than the server is willing to walk: the
// library's serialiser and comparisons recurse once per level.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace thrumlet::server {

constexpr std::size_t maxJsonDepth = 32;

// Whether no array or object in text opens more than maxDepth levels deep. Looks only at
// brackets outside strings, so it also answers for text that is not valid JSON.
bool withinJsonDepth(std::string_view text, std::size_t maxDepth = maxJsonDepth);

// text with every number too large for a double (1e400) written as null, or nothing when
// there is none. The JSON library refuses such numbers outright, which would leave no way
// to tell the sender which frame it was.
std::optional<std::string> withOverflowingNumbersAsNull(std::string_view text);

// The parsed value, or nothing when text is not JSON or is nested too deeply.
std::optional<nlohmann::json> parseBoundedJson(std::string_view text);

// The same for MessagePack (what nodes exchange through Redis, which anyone who reaches Redis
// may write), also refused past maxBytes. The depth leaves room for the few levels a message
// wraps around what a client sent.
constexpr std::size_t maxMsgpackDepth = maxJsonDepth + 8;
constexpr std::size_t maxMsgpackBytes = 4 * 1024 * 1024;
std::optional<nlohmann::json> parseBoundedMsgpack(std::string_view bytes);

} // namespace thrumlet::server
