// SPDX-License-Identifier: MIT
#include "platform/linux/preferences_location.h"

#include <QStandardPaths>

namespace thrumlet {

using namespace Qt::StringLiterals;

// Joins the user's configuration directory and a fixed file name; it creates neither directory nor
// file.
QString linuxPreferencesFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           u"/thrumlet/thrumlet.conf"_s;
}

} // namespace thrumlet
