// SPDX-License-Identifier: MIT
#pragma once

#include "relay/backend_probe.h"

#include <QString>

namespace thrumlet {

// What checking the server at `host` found wrong, in the user's words; empty when it is usable.
QString serverProblemText(BackendProbeResult::Outcome outcome, const QString& host);

// The same for the server new codes meet on, with what to do about it: open an invitation, or
// choose a server.
QString defaultServerProblemText(BackendProbeResult::Outcome outcome, const QString& host);

// HOST or HOST:PORT of a backend's base URL, as the user reads it.
QString serverHost(const QString& url);

} // namespace thrumlet
