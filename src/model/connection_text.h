// SPDX-License-Identifier: MIT
#pragma once

#include "relay/connection_state.h"

#include <QString>

namespace thrumlet {

// What the user reads about one code's connection, wherever it is shown.
QString connectionText(const ConnectionState& state);

// Why a connection is down, in a few words ("Can't reach the server"); empty for none.
QString connectionProblemText(ConnectionProblem problem);

} // namespace thrumlet
