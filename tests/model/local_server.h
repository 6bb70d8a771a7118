// SPDX-License-Identifier: MIT
#pragma once

#include "relay/backend_settings.h"
#include "server_process.h"

#include <QTemporaryDir>
#include <memory>

namespace thrumlet::testing {

// A thrumlet-server of its own on a free loopback port with an empty mailbox, as the model's
// tests reach it.
class LocalServer {
public:
    LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // False when the server did not come up; the reason is in `output`.
    bool running() const { return process_ != nullptr; }
    BackendSettings settings() const;
    // Everything the server printed so far.
    QString log();
    QString output;

private:
    QTemporaryDir data_;
    std::unique_ptr<server::ServerProcess> process_;
};

} // namespace thrumlet::testing
