// SPDX-License-Identifier: MIT
#include "tray/tray.h"

#include "tray/desktop_tray.h"

namespace thrumlet {

// Holds what trays share: tool tip lines that reach a subclass only when they differ, and the
// opening of the session's tray.
void Tray::setToolTip(const QStringList& lines) {
    if (lines == toolTipLines_)
        return;
    toolTipLines_ = lines;
    toolTipChanged();
}

std::unique_ptr<Tray> openTray(std::function<TrayMenuItems()> menuItems) {
    return std::make_unique<DesktopTray>(std::move(menuItems), QDBusConnection::sessionBus());
}

} // namespace thrumlet
