// SPDX-License-Identifier: MIT
#include "base/base64url.h"

#include <cstdint>

namespace thrumlet::server {
namespace {

// Turns bytes into text at six bits per character and back, where a character's value is its
// position in this string. Encoding indexes the string and decoding searches it through valueOf,
// so its order fixes both directions. Decoding gives nothing, not partial output, for text it
// refuses.
constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int valueOf(char c) {
    const auto at = alphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

} // namespace

std::string base64UrlEncode(std::string_view bytes) {
    std::string out;
    // Rounds up to the exact length: 1 byte needs 2 characters, 2 need 3, 3 need 4.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    // Adding to i avoids size() - 2, which would wrap around for inputs under two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t group =
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
            static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out.push_back(alphabet[(group >> shift) & 63u]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]))
                              << 16;
        // The missing bytes stay zero: the single byte 0xff becomes "_w".
        if (rest == 2)
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out.push_back(alphabet[(group >> 18) & 63u]);
        out.push_back(alphabet[(group >> 12) & 63u]);
        if (rest == 2)
            out.push_back(alphabet[(group >> 6) & 63u]);
    }
    return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
    // One character beyond a group of four holds six bits, too few for a byte.
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t group = 0;
    int bits = 0;
    for (const char c : text) {
        const int value = valueOf(c);
        if (value < 0)
            return std::nullopt;
        // Bits already written are never cleared; they shift upwards and the mask below ignores
        // them.
        group = (group << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((group >> bits) & 0xffu));
        }
    }
    // Bits left over that are not zero mean the text was not made by an encoder.
    if ((group & ((1u << bits) - 1u)) != 0)
        return std::nullopt;
    return out;
}

} // namespace thrumlet::server
