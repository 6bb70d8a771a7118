// SPDX-License-Identifier: MIT
#pragma once
#include "core/options.h"

#include <memory>
#include <string>

namespace thrumlet::server {

// The whole service: store, channels, listener and I/O threads.
class Server {
public:
    // Opens the store and binds the address; throws on failure.
    explicit Server(const ServerOptions& options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The bound address as ADDR:PORT, with the real port when 0 was asked for.
    std::string address() const;
    // Serves until SIGINT or SIGTERM, then stops cleanly: no new connections, running
    // calls finish, the store is closed. SIGHUP reads the TLS certificate and key again.
    void run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace thrumlet::server
