// SPDX-License-Identifier: MIT
#pragma once

#include "relay/backend_settings.h"

#include <QProcess>
#include <QTemporaryDir>

namespace thrumlet::testing {

// A thrumlet-server of its own on a free loopback port with an empty mailbox.
class LocalServer {
public:
    LocalServer();
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // False when the server did not come up; the reason is in `output`.
    bool running() const { return port_ != 0; }
    BackendSettings settings() const;
    // Everything the server printed so far.
    QString log();
    QString output;

private:
    QTemporaryDir data_;
    QProcess process_;
    int port_ = 0;
};

} // namespace thrumlet::testing
