// SPDX-License-Identifier: MIT
#include "model/connection_text.h"

#include <QCoreApplication>

namespace thrumlet {

QString connectionText(const ConnectionState& state) {
    switch (state.kind) {
    case ConnectionState::Kind::notPaired:
        return QCoreApplication::translate("ConnectionText", "Not paired");
    case ConnectionState::Kind::connecting:
        return QCoreApplication::translate("ConnectionText", "Connecting…");
    case ConnectionState::Kind::connected:
        return QCoreApplication::translate("ConnectionText", "Connected");
    case ConnectionState::Kind::offline:
        return QCoreApplication::translate("ConnectionText", "Offline, retrying…");
    case ConnectionState::Kind::joinFailed:
        break;
    }
    return QCoreApplication::translate("ConnectionText", "Join failed: %1").arg(state.reason);
}

} // namespace thrumlet
