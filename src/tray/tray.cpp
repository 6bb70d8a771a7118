// SPDX-License-Identifier: MIT
#include "tray/tray.h"

#include "tray/desktop_tray.h"

namespace thrumlet {

std::unique_ptr<Tray> openTray(std::function<TrayMenuItems()> menuItems) {
    return std::make_unique<DesktopTray>(std::move(menuItems), QDBusConnection::sessionBus());
}

} // namespace thrumlet
