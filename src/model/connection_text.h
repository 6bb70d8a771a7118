// SPDX-License-Identifier: MIT
#pragma once

#include "relay/connection_state.h"

#include <QString>

namespace thrumlet {

// What the user reads about one code's connection, wherever it is shown.
QString connectionText(const ConnectionState& state);

} // namespace thrumlet
