// SPDX-License-Identifier: MIT
#pragma once
// The certificate chain and key the server presents, readable again while it runs.
#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <mutex>
#include <string>

namespace thrumlet::server {

class TlsIdentity {
public:
    // Reads both PEM files; throws with a readable message when either does not load.
    TlsIdentity(std::string certificateFile, std::string keyFile);

    // The context new connections use. A connection keeps the one it started with: OpenSSL
    // counts its references, so an older context lives as long as its connections.
    std::shared_ptr<boost::asio::ssl::context> current() const;
    // Reads the files again; on failure keeps serving the old pair and returns why.
    std::string reload();

private:
    std::string certificateFile_;
    std::string keyFile_;
    mutable std::mutex mutex_;
    std::shared_ptr<boost::asio::ssl::context> context_;
};

} // namespace thrumlet::server
