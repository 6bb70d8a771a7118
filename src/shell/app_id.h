// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace thrumlet {

// The desktop file's id (app.thrumlet.Thrumlet.desktop): the Wayland app id, and what notices
// name as their desktop entry, so that desktops show the app's own icon beside them.
inline QString appId() {
    return QStringLiteral("app.thrumlet.Thrumlet");
}

} // namespace thrumlet
