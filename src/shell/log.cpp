// SPDX-License-Identifier: MIT
#include "shell/log.h"

namespace thrumlet {

Q_LOGGING_CATEGORY(shellLog, "thrumlet.shell")

} // namespace thrumlet
