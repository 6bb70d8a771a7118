// SPDX-License-Identifier: MIT
#include "base/device_key.h"

#include <array>
#include <openssl/sha.h>

namespace thrumlet::server {

// Hashes the id in one call, then writes each digest byte as two digits, high half first: 0x0a
// becomes "0a", so leading zeros stay and the length never varies.
std::string deviceKey(std::string_view privateId) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(privateId.data()), privateId.size(),
           digest.data());
    constexpr char hexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        hex += hexDigits[byte >> 4];
        hex += hexDigits[byte & 0x0f];
    }
    return hex;
}

} // namespace thrumlet::server
