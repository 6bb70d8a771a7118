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

QString connectionProblemText(ConnectionProblem problem) {
    switch (problem) {
    case ConnectionProblem::none:
        break;
    case ConnectionProblem::unreachable:
        return QCoreApplication::translate("ConnectionText", "Can't reach the server");
    case ConnectionProblem::keyRefused:
        return QCoreApplication::translate("ConnectionText", "The server refused the key");
    case ConnectionProblem::certificateNotTrusted:
        return QCoreApplication::translate("ConnectionText",
                                           "The server's certificate is not trusted");
    case ConnectionProblem::limited:
        return QCoreApplication::translate("ConnectionText", "Held back by a server limit");
    }
    return {};
}

} // namespace thrumlet
