// SPDX-License-Identifier: MIT
#include "relay/log.h"

namespace thrumlet {

Q_LOGGING_CATEGORY(relayLog, "thrumlet.relay")

} // namespace thrumlet
