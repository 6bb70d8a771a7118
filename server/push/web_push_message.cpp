// SPDX-License-Identifier: MIT
#include "push/web_push_message.h"

#include "base/base64url.h"
#include "push/openssl_handles.h"

#include <array>
#include <openssl/core_names.h>
#include <openssl/hmac.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace thrumlet::server {
namespace {

// Turns a payload and a browser's two base64url keys into one encrypted push body, and checks such
// keys on their own. The entry point draws a random salt and a throwaway sender key; the keys are
// then decoded, an ECDH exchange gives a shared secret, HKDF turns that into a content key and
// nonce, and the sealed record goes behind a binary header. A refused key or payload comes back as
// an empty optional. Nothing is kept between calls.
constexpr std::size_t pointSize = 65;
constexpr std::size_t authSize = 16;
constexpr std::size_t saltSize = 16;
// Goes into the header and also bounds the payload: with one delimiter byte and the 16-byte tag,
// 4096 - 1 - 16 = 4079 bytes is the longest that fits.
constexpr std::uint32_t recordSize = 4096;
constexpr std::size_t tagSize = 16;

const unsigned char* bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// HMAC-SHA-256: HKDF's extract step, and its expand step for one block.
std::string hmac(std::string_view key, std::string_view data) {
    std::array<unsigned char, 32> out{};
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes(data), data.size(),
              out.data(), &length))
        return {};
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

// The appended byte 1 is HKDF's block counter. One block is 32 bytes, so length must not be more
// than that. If the HMAC here fails, the result is empty.
std::string expand(std::string_view prk, std::string info, std::size_t length) {
    info.push_back('\x01');
    return hmac(prk, info).substr(0, length);
}

// The parameter array borrows the bytes of point, so the view must stay valid until
// EVP_PKEY_fromdata returns. Null means the import or the curve check failed.
PkeyHandle publicKeyFromPoint(std::string_view point) {
    const char group[] = "prime256v1";
    OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(group), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char*>(point.data()),
                                          point.size()),
        OSSL_PARAM_construct_end()};
    PkeyContextHandle context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, parameters) != 1)
        return nullptr;
    PkeyHandle owned(key);
    // A point off the curve would leak the sender's key bits through the shared secret.
    PkeyContextHandle check(EVP_PKEY_CTX_new(owned.get(), nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) != 1)
        return nullptr;
    return owned;
}

// ECDH in two calls to EVP_PKEY_derive: the first, without a buffer, asks for the size, the second
// fills it. The second may report a smaller length, hence the resize.
std::optional<std::string> sharedSecret(EVP_PKEY* mine, EVP_PKEY* theirs) {
    PkeyContextHandle context(EVP_PKEY_CTX_new(mine, nullptr));
    std::size_t length = 0;
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), theirs) != 1 ||
        EVP_PKEY_derive(context.get(), nullptr, &length) != 1)
        return std::nullopt;
    std::string secret(length, '\0');
    if (EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char*>(secret.data()), &length) !=
        1)
        return std::nullopt;
    secret.resize(length);
    return secret;
}

// Gives the ciphertext with its tag appended, so 5 bytes of plain text become 21. The nonce length
// has to be set after the cipher is chosen and before key and nonce are loaded, which is why there
// are two init calls.
std::optional<std::string> sealRecord(std::string_view key, std::string_view nonce,
                                      std::string plain) {
    CipherContextHandle context(EVP_CIPHER_CTX_new());
    std::string sealed(plain.size() + tagSize, '\0');
    int length = 0;
    int finalLength = 0;
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                            nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
        EVP_EncryptUpdate(context.get(), out, &length, bytes(plain),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagSize,
                            out + length + finalLength) != 1)
        return std::nullopt;
    return sealed;
}

// Sender key and salt come in as arguments, so the result depends on nothing else. Using the same
// two again for one subscription would repeat the content key and nonce, which breaks GCM.
std::optional<std::string> encrypt(std::string_view payload, std::string_view p256dh,
                                   std::string_view auth, EVP_PKEY* sender, std::string_view salt) {
    const auto receiverPoint = base64UrlDecode(p256dh);
    const auto authSecret = base64UrlDecode(auth);
    if (!receiverPoint || receiverPoint->size() != pointSize || !authSecret ||
        authSecret->size() != authSize || salt.size() != saltSize)
        return std::nullopt;
    // One record holds the payload, its delimiter and the tag.
    if (payload.size() + 1 + tagSize > recordSize)
        return std::nullopt;
    const PkeyHandle receiver = publicKeyFromPoint(*receiverPoint);
    if (!receiver)
        return std::nullopt;
    const auto secret = sharedSecret(sender, receiver.get());
    if (!secret)
        return std::nullopt;
    const std::string senderPoint = encodedPublicKey(sender);

    // The browser builds the same bytes to derive its key, so the order is fixed: text, zero byte,
    // receiver point, sender point. The zero is pushed separately because appending a literal
    // stops at it.
    std::string keyInfo = "WebPush: info";
    keyInfo.push_back('\0');
    keyInfo += *receiverPoint;
    keyInfo += senderPoint;
    // The first round mixes the subscription's auth secret into the ECDH result; the second,
    // below, mixes in the salt.
    const std::string ikm = expand(hmac(*authSecret, *secret), keyInfo, 32);
    const std::string prk = hmac(salt, ikm);
    // The explicit lengths take in the trailing zero byte: 27 characters plus one is 28 here, and
    // 23 plus one is 24 for the nonce.
    const std::string contentKey =
        expand(prk, std::string("Content-Encoding: aes128gcm\0", 28), 16);
    const std::string nonce = expand(prk, std::string("Content-Encoding: nonce\0", 24), 12);
    if (ikm.size() != 32 || contentKey.size() != 16 || nonce.size() != 12)
        return std::nullopt;

    std::string plain(payload);
    plain.push_back('\x02'); // the last (and only) record
    const auto sealed = sealRecord(contentKey, nonce, std::move(plain));
    if (!sealed)
        return std::nullopt;

    // The header is 16 + 4 + 1 + 65 = 86 bytes. A 10-byte payload therefore gives a body of 86 +
    // 10 + 1 + 16 = 113 bytes.
    std::string body(salt);
    // Highest byte first: 4096 goes out as 00 00 10 00.
    for (int shift = 24; shift >= 0; shift -= 8)
        body.push_back(static_cast<char>((recordSize >> shift) & 0xffu));
    body.push_back(static_cast<char>(pointSize));
    body += senderPoint;
    body += *sealed;
    return body;
}

} // namespace

// Makes the same size and curve checks on the keys as encrypt does, so a subscription can be
// refused before there is a message for it.
bool validSubscriptionKeys(std::string_view p256dh, std::string_view auth) {
    const auto point = base64UrlDecode(p256dh);
    const auto secret = base64UrlDecode(auth);
    return point && point->size() == pointSize && secret && secret->size() == authSize &&
           publicKeyFromPoint(*point) != nullptr;
}

std::optional<std::string> encryptWebPush(std::string_view payload, std::string_view p256dh,
                                          std::string_view auth) {
    std::string salt(saltSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), saltSize) != 1)
        return std::nullopt;
    const PkeyHandle sender = newP256Key();
    return encrypt(payload, p256dh, auth, sender.get(), salt);
}

} // namespace thrumlet::server
