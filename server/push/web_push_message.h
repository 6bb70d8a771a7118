// SPDX-License-Identifier: MIT
#pragma once
// A Web Push message body: the payload encrypted for one browser subscription with
// "aes128gcm" content coding, as RFC 8291 and RFC 8188 describe. Only the browser that holds
// the subscription's private key and auth secret can read it; the push service cannot.
#include <optional>
#include <string>
#include <string_view>

namespace thrumlet::server {

// Whether a subscription's keys can be used: p256dh an uncompressed P-256 point (65 bytes),
// auth a 16-byte secret, both in base64url.
bool validSubscriptionKeys(std::string_view p256dh, std::string_view auth);

// The whole request body (salt, record size, sender key, one record), or none when the keys
// cannot be used. A fresh sender key pair and salt are made for every message.
std::optional<std::string> encryptWebPush(std::string_view payload, std::string_view p256dh,
                                          std::string_view auth);

} // namespace thrumlet::server
