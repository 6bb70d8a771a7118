// SPDX-License-Identifier: MIT
#include "interface/tray.h"

#include "interface/status_notifier_tray.h"
#include "interface/xembed_tray.h"

#include <QDBusConnection>

namespace thrumlet {

// Prefers a status notifier on the session bus; the XEmbed tray is tried only when none is found,
// and gets no menuItems.
std::unique_ptr<Tray> openTray(std::function<TrayMenuItems()> menuItems) {
    if (auto item = StatusNotifierTray::find(menuItems, QDBusConnection::sessionBus()))
        return item;
    return XEmbedTray::find();
}

} // namespace thrumlet
