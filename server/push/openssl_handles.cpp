// SPDX-License-Identifier: MIT
#include "push/openssl_handles.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>

namespace thrumlet::server {

// Makes P-256 keys, recognises them and exports their public point through OpenSSL. The export
// accepts only an encoding of exactly 65 bytes, a format byte and two 32-byte coordinates, and
// throws otherwise.
std::string encodedPublicKey(EVP_PKEY* key) {
    std::string point(65, '\0');
    std::size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                        reinterpret_cast<unsigned char*>(point.data()),
                                        point.size(), &length) != 1 ||
        length != point.size())
        throw std::runtime_error("cannot read the public key");
    return point;
}

PkeyHandle newP256Key() {
    PkeyHandle key(EVP_EC_gen("P-256"));
    if (!key)
        throw std::runtime_error("cannot make a P-256 key");
    return key;
}

// OpenSSL's name for P-256 is prime256v1. A key that is not EC fails the first test, so its group
// is never asked for.
bool isP256(EVP_PKEY* key) {
    char group[64] = {};
    std::size_t length = 0;
    return EVP_PKEY_base_id(key) == EVP_PKEY_EC &&
           EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group,
                                          &length) == 1 &&
           std::string(group, length) == "prime256v1";
}

} // namespace thrumlet::server
