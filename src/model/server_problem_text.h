// SPDX-License-Identifier: MIT
#pragma once

#include "relay/backend_probe.h"

#include <QString>

namespace thrumlet {

// What checking the server at `host` found wrong, in the user's words; empty when it is usable.
QString serverProblemText(BackendProbeResult::Outcome outcome, const QString& host);

} // namespace thrumlet
