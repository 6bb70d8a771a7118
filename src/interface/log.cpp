// SPDX-License-Identifier: MIT
#include "interface/log.h"

namespace thrumlet {

Q_LOGGING_CATEGORY(interfaceLog, "thrumlet.interface")

} // namespace thrumlet
