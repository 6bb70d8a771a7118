// SPDX-License-Identifier: MIT
#include "platform/linux/log.h"

namespace thrumlet {

Q_LOGGING_CATEGORY(platformLog, "thrumlet.platform")

} // namespace thrumlet
