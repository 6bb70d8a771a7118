// SPDX-License-Identifier: MIT
#pragma once
// Base64 with the URL alphabet and no padding, as Web Push writes keys and tokens.
#include <optional>
#include <string>
#include <string_view>

namespace thrumlet::server {

std::string base64UrlEncode(std::string_view bytes);
// None for any character outside the alphabet, padding included, or a length no encoding has.
std::optional<std::string> base64UrlDecode(std::string_view text);

} // namespace thrumlet::server
