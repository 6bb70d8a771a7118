// SPDX-License-Identifier: MIT
#include "tray/desktop_tray.h"

#include <QDBusConnectionInterface>

namespace thrumlet {

// Keeps one tray icon alive across two tray protocols by deciding again whenever the desktop
// changes. follow() runs at construction, on each owner change of the watcher service and when the
// docked icon reports a change; it makes or drops the trays, and adopt() wires each new one to
// this object's signals. Later icon and menu changes go to the tray current() picks.
DesktopTray::DesktopTray(std::function<TrayMenuItems()> menuItems, QDBusConnection bus,
                         std::chrono::milliseconds grace)
    : menuItems_(std::move(menuItems)), bus_(std::move(bus)),
      watcher_(QLatin1String(StatusNotifierTray::watcherService), bus_,
               QDBusServiceWatcher::WatchForOwnerChange) {
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &DesktopTray::follow);
    grace_.setSingleShot(true);
    grace_.setInterval(grace);
    connect(&grace_, &QTimer::timeout, this, [this] { setShown(false); });
    follow();
}

void DesktopTray::follow() {
    const bool watcherRuns =
        bus_.isConnected() && bus_.interface() &&
        bus_.interface()->isServiceRegistered(QLatin1String(StatusNotifierTray::watcherService));
    if (watcherRuns) {
        // Both kinds of tray on one panel (xfce4-panel) would show two hearts.
        docked_.reset();
        // The item is kept when its watcher leaves, as it registers itself again with the next
        // one; a failed find() leaves it null, to be tried on the next call.
        if (!item_ && (item_ = StatusNotifierTray::find(menuItems_, bus_)))
            adopt(*item_);
    } else if (!docked_ && (docked_ = XEmbedTray::watch())) {
        adopt(*docked_);
        connect(docked_.get(), &Tray::shownChanged, this, &DesktopTray::follow);
    }
    const bool hosted = (item_ && watcherRuns) || (docked_ && docked_->shown());
    if (hosted) {
        grace_.stop();
        setShown(true);
    } else if (shown_ && !grace_.isActive()) {
        // A panel back within the grace period stops the timer and no change is signalled. A
        // running timer is left alone, so repeated calls do not prolong the wait.
        grace_.start();
    }
}

void DesktopTray::adopt(Tray& tray) {
    connect(&tray, &Tray::activated, this, &Tray::activated);
    connect(&tray, &Tray::menuRequested, this, &Tray::menuRequested);
    tray.setIcon(icon_);
    tray.setToolTip(toolTipLines());
}

Tray* DesktopTray::current() const {
    if (docked_ && docked_->shown())
        return docked_.get();
    return item_ ? static_cast<Tray*>(item_.get()) : docked_.get();
}

void DesktopTray::setShown(bool shown) {
    if (shown == shown_)
        return;
    shown_ = shown;
    emit shownChanged();
}

void DesktopTray::setIcon(TrayIcon icon) {
    icon_ = icon;
    if (Tray* tray = current())
        tray->setIcon(icon);
}

QRect DesktopTray::geometry() const {
    const Tray* tray = current();
    return tray ? tray->geometry() : QRect();
}

void DesktopTray::toolTipChanged() {
    if (item_)
        item_->setToolTip(toolTipLines());
    if (docked_)
        docked_->setToolTip(toolTipLines());
}

void DesktopTray::menuChanged() {
    if (Tray* tray = current())
        tray->menuChanged();
}

} // namespace thrumlet
