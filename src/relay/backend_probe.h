// SPDX-License-Identifier: MIT
#pragma once

#include "relay/backend_settings.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace thrumlet {

// What trying a backend found out, with a readable reason for every failure.
struct BackendProbeResult {
    enum class Outcome { usable, notAllowed, unreachable, tls, wrongKey, refused } outcome;
    QString detail;
};

// Checks settings the way the app would use them: the address rule, one remote call (which
// also proves the key) and a websocket handshake. Reports once, on the event loop, while the
// returned handle is kept; dropping it ends the probe.
std::shared_ptr<void> probeBackend(const BackendSettings& settings,
                                   std::chrono::milliseconds timeout,
                                   std::function<void(BackendProbeResult)> done);

} // namespace thrumlet
