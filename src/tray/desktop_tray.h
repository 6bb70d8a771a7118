// SPDX-License-Identifier: MIT
#pragma once

#include "tray/status_notifier_tray.h"
#include "tray/xembed_tray.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <chrono>

namespace thrumlet {

// Follows the trays of the desktop: a StatusNotifierItem while a watcher runs on `bus`, else,
// on X11, an icon docked in the system tray, each made when its tray appears. It is shown while
// either has a host, and stops being shown once none has been back for `grace`, so that a
// panel restarting does not count as gone.
class DesktopTray final : public Tray {
    Q_OBJECT

public:
    DesktopTray(std::function<TrayMenuItems()> menuItems, QDBusConnection bus,
                std::chrono::milliseconds grace = std::chrono::seconds(3));

    void setIcon(TrayIcon icon) override;
    QRect geometry() const override;
    void menuChanged() override;
    bool shown() const override { return shown_; }

    // The item, while a watcher runs.
    StatusNotifierTray* statusNotifierItem() const { return item_.get(); }

protected:
    void toolTipChanged() override;

private:
    void follow();
    void adopt(Tray& tray);
    Tray* current() const;
    void setShown(bool shown);

    std::function<TrayMenuItems()> menuItems_;
    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    std::unique_ptr<StatusNotifierTray> item_;
    std::unique_ptr<XEmbedTray> docked_;
    TrayIcon icon_ = TrayIcon::OutlinedHeart;
    QTimer grace_;
    bool shown_ = false;
};

} // namespace thrumlet
