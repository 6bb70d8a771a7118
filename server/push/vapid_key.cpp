// SPDX-License-Identifier: MIT
#include "push/vapid_key.h"

#include "base/base64url.h"
#include "push/openssl_handles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <unistd.h>

namespace thrumlet::server {

// Holds the P-256 key that signs Web Push requests and builds the authorization value from it. The
// key comes from a PEM file through open(), which can first create one, or from generate(), which
// writes no file. Both end in the constructor, which encodes the public point once for reuse.
// authorization() then signs a JWT and joins it with that public key.
struct VapidKey::Pkey {
    PkeyHandle key;
};

namespace {

PkeyHandle readKey(const std::string& path) {
    BioHandle file(BIO_new_file(path.c_str(), "r"));
    if (!file)
        throw std::runtime_error("cannot read the Web Push key " + path + ": " +
                                 std::strerror(errno));
    PkeyHandle key(PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    if (!key)
        throw std::runtime_error("the Web Push key " + path + " is not a PEM private key");
    // The 65-byte public point and the 64-byte signature both depend on this curve, so another key
    // is refused at loading and not at the first push.
    if (!isP256(key.get()))
        throw std::runtime_error("the Web Push key " + path + " is not a P-256 (prime256v1) key");
    return key;
}

// Written beside its place and renamed, so that a crash leaves either no key or a whole one.
void writeKey(EVP_PKEY* key, const std::string& path) {
    BioHandle memory(BIO_new(BIO_s_mem()));
    if (!memory ||
        PEM_write_bio_PrivateKey(memory.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw std::runtime_error("cannot encode the new Web Push key");
    char* data = nullptr;
    const long size = BIO_get_mem_data(memory.get(), &data);
    const std::string partial = path + ".new";
    // A newly created file is open to its owner only; O_TRUNC empties one left by an earlier
    // attempt.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write the Web Push key " + partial + ": " +
                                 std::strerror(errno));
    // A short write counts as failure. The fsync comes before the rename, so the bytes are flushed
    // before the final name points to them.
    const bool written =
        ::write(fd, data, static_cast<std::size_t>(size)) == size && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        throw std::runtime_error("cannot write the Web Push key " + path);
    }
}

// ES256 signatures are the two 32-byte numbers side by side, not OpenSSL's DER.
std::string rawSignature(const unsigned char* der, std::size_t length) {
    const unsigned char* cursor = der;
    ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length));
    if (!signature)
        throw std::runtime_error("cannot read an ECDSA signature");
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    // r and s still belong to signature, so they must be written out before it is freed.
    ECDSA_SIG_get0(signature, &r, &s);
    std::string raw(64, '\0');
    auto* out = reinterpret_cast<unsigned char*>(raw.data());
    // Each number is padded on the left with zeros: an r of 31 significant bytes still fills 32,
    // so s starts at offset 32.
    const bool fits = BN_bn2binpad(r, out, 32) == 32 && BN_bn2binpad(s, out + 32, 32) == 32;
    ECDSA_SIG_free(signature);
    if (!fits)
        throw std::runtime_error("an ECDSA signature does not fit 64 bytes");
    return raw;
}

} // namespace

// publicKey_ is computed from key_, so key_ must be declared before it in the class.
VapidKey::VapidKey(std::unique_ptr<Pkey> key)
    : key_(std::move(key)), publicKey_(base64UrlEncode(encodedPublicKey(key_->key.get()))) {}
// The move operations and destructor stand after Pkey's definition because unique_ptr needs the
// complete type to delete it.
VapidKey::VapidKey(VapidKey&&) noexcept = default;
VapidKey& VapidKey::operator=(VapidKey&&) noexcept = default;
VapidKey::~VapidKey() = default;

VapidKey VapidKey::open(const std::string& path, bool create) {
    std::error_code error;
    if (create && !std::filesystem::exists(path, error)) {
        PkeyHandle key = newP256Key();
        writeKey(key.get(), path);
    }
    // A new key is read back from its file, so it passes the same checks as an old one.
    return VapidKey(std::make_unique<Pkey>(Pkey{readKey(path)}));
}

VapidKey VapidKey::generate() {
    return VapidKey(std::make_unique<Pkey>(Pkey{newP256Key()}));
}

std::string VapidKey::authorization(std::string_view endpointOrigin, std::string_view subject,
                                    std::chrono::system_clock::time_point now,
                                    std::chrono::seconds lifetime) const {
    // exp is in whole seconds since the epoch, rounded down: now at 1000.7 s with a lifetime of
    // 3600 s gives 4600.
    nlohmann::json claims{{"aud", std::string(endpointOrigin)},
                          {"exp", std::chrono::duration_cast<std::chrono::seconds>(
                                      (now + lifetime).time_since_epoch())
                                      .count()}};
    if (!subject.empty())
        claims["sub"] = std::string(subject);
    const std::string signingInput =
        base64UrlEncode(R"({"typ":"JWT","alg":"ES256"})") + "." + base64UrlEncode(claims.dump());

    DigestContextHandle context(EVP_MD_CTX_new());
    std::size_t length = 0;
    if (!context ||
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_->key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length,
                       reinterpret_cast<const unsigned char*>(signingInput.data()),
                       signingInput.size()) != 1)
        throw std::runtime_error("cannot sign a Web Push token");
    // The DER length varies. The call without a buffer gave an upper bound, such as 72; the next
    // one sets length to the bytes really written, such as 71, and only those are decoded.
    std::string der(length, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(der.data()), &length,
                       reinterpret_cast<const unsigned char*>(signingInput.data()),
                       signingInput.size()) != 1)
        throw std::runtime_error("cannot sign a Web Push token");
    const std::string signature =
        rawSignature(reinterpret_cast<const unsigned char*>(der.data()), length);
    return "vapid t=" + signingInput + "." + base64UrlEncode(signature) + ", k=" + publicKey_;
}

} // namespace thrumlet::server
