// SPDX-License-Identifier: MIT
#include "net/tls_identity.h"

#include <openssl/ssl.h>
#include <stdexcept>

namespace thrumlet::server {
namespace {

namespace ssl = boost::asio::ssl;

// Builds a server TLS context from a certificate chain and key on disk, and swaps in a new one on
// request. Construction and reload share one loader, which throws unless both files load and
// match, so a half-loaded pair never reaches current(). The mutex guards only the context pointer;
// the two paths stay as the constructor set them.
std::shared_ptr<ssl::context> loadContext(const std::string& certificateFile,
                                          const std::string& keyFile) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_compression |
                         ssl::context::single_dh_use);
    SSL_CTX* native = context->native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    // An idle connection gives its record buffers back until the next record.
    SSL_CTX_set_mode(native, SSL_MODE_RELEASE_BUFFERS);
    boost::system::error_code error;
    context->use_certificate_chain_file(certificateFile, error);
    if (error)
        throw std::runtime_error("cannot use the certificate chain " + certificateFile + ": " +
                                 error.message());
    context->use_private_key_file(keyFile, ssl::context::pem, error);
    if (error)
        throw std::runtime_error("cannot use the private key " + keyFile + ": " + error.message());
    if (SSL_CTX_check_private_key(native) != 1)
        throw std::runtime_error("the private key " + keyFile + " does not match " +
                                 certificateFile);
    return context;
}

} // namespace

// The paths are declared before context_, so both members are filled when loadContext reads them;
// the parameters have been moved from by then.
TlsIdentity::TlsIdentity(std::string certificateFile, std::string keyFile)
    : certificateFile_(std::move(certificateFile)), keyFile_(std::move(keyFile)),
      context_(loadContext(certificateFile_, keyFile_)) {}

std::shared_ptr<ssl::context> TlsIdentity::current() const {
    const std::lock_guard lock(mutex_);
    return context_;
}

std::string TlsIdentity::reload() {
    try {
        // Loaded before the lock is taken, so current() does not wait for the disk and a throw
        // leaves context_ as it was.
        auto fresh = loadContext(certificateFile_, keyFile_);
        const std::lock_guard lock(mutex_);
        context_ = std::move(fresh);
        // An empty string means the new pair is in use.
        return {};
    } catch (const std::exception& error) {
        return error.what();
    }
}

} // namespace thrumlet::server
