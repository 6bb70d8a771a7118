// SPDX-License-Identifier: MIT
#pragma once
// The server's application server key for Web Push: a P-256 key pair that browsers bind each
// subscription to, and that signs the token a push service checks on every message.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace thrumlet::server {

class VapidKey {
public:
    // Reads the PEM private key at path. When the file does not exist and create is true, a
    // new key is made and written there (readable by the owner only) first. Throws with a
    // readable reason otherwise, or when the key is not a P-256 one.
    static VapidKey open(const std::string& path, bool create);
    // A key of its own that lives only as long as the object.
    static VapidKey generate();

    VapidKey(VapidKey&&) noexcept;
    VapidKey& operator=(VapidKey&&) noexcept;
    ~VapidKey();

    // The public point, uncompressed (65 bytes), in base64url: what browsers are given as the
    // applicationServerKey and what the "k" of every message names.
    const std::string& publicKey() const { return publicKey_; }

    // The Authorization header for one push: "vapid t=TOKEN, k=KEY", the token an ES256 JWT
    // for the endpoint's origin that expires after lifetime. subject may be empty.
    std::string authorization(std::string_view endpointOrigin, std::string_view subject,
                              std::chrono::system_clock::time_point now,
                              std::chrono::seconds lifetime) const;

    struct Pkey;

private:
    explicit VapidKey(std::unique_ptr<Pkey> key);
    std::unique_ptr<Pkey> key_;
    std::string publicKey_;
};

} // namespace thrumlet::server
