// SPDX-License-Identifier: MIT
#include "tray/tray.h"

#include "tray/status_notifier_tray.h"
#include "tray/xembed_tray.h"

#include <QDBusConnection>

namespace thrumlet {

std::unique_ptr<Tray> openTray(std::function<TrayMenuItems()> menuItems) {
    if (auto item = StatusNotifierTray::find(menuItems, QDBusConnection::sessionBus()))
        return item;
    return XEmbedTray::find();
}

} // namespace thrumlet
