// SPDX-License-Identifier: MIT
#include "platform/linux/configuration_home.h"

#include <QStandardPaths>

namespace thrumlet {

// Asks Qt for the generic per-user configuration directory, which becomes the root unchanged.
ConfigurationHome linuxConfigurationHome() {
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
}

} // namespace thrumlet
