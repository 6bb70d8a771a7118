// SPDX-License-Identifier: MIT
#pragma once

#include "relay/connection_state.h"

#include <QString>
#include <chrono>

namespace thrumlet {

// What the user reads about one code's connection, wherever it is shown.
QString connectionText(const ConnectionState& state);

// Why a connection is down, in a few words ("Can't reach the server"); empty for none.
QString connectionProblemText(ConnectionProblem problem);

// A span as briefly as a status line says it: "5 min", "3 h", "2 d"; empty under a minute.
QString spanText(std::chrono::seconds span);

// One code's connection in full: whether it is up, why not, and for how long it has been so
// (`span`): "Connected for 2 h", "Offline for 5 min · Can't reach the server", "Connecting…".
QString connectionStatusText(const ConnectionState& state, std::chrono::seconds span);

// The few words a card shows while a code is not connected: "Connecting…", "Key refused".
QString connectionCardText(const ConnectionState& state);

} // namespace thrumlet
