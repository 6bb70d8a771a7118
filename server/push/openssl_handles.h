// SPDX-License-Identifier: MIT
#pragma once
// Owners for the OpenSSL objects the Web Push code makes.
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <stdexcept>
#include <string>

namespace thrumlet::server {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

using PkeyHandle = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyContextHandle = std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree>;
using CipherContextHandle = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;
using DigestContextHandle = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;
using BioHandle = std::unique_ptr<BIO, BioFree>;

// The uncompressed public point of a P-256 key: 65 bytes.
std::string encodedPublicKey(EVP_PKEY* key);
// A fresh P-256 key pair.
PkeyHandle newP256Key();
// True for a P-256 key.
bool isP256(EVP_PKEY* key);

} // namespace thrumlet::server
