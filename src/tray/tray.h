// SPDX-License-Identifier: MIT
#pragma once

#include "tray/tray_menu.h"

#include <QIcon>
#include <QObject>
#include <QRect>
#include <functional>
#include <memory>

namespace thrumlet {

// The app's icon in the desktop's tray, whichever protocol the desktop speaks. Its tool tip is
// "Thrumlet".
class Tray : public QObject {
    Q_OBJECT

public:
    virtual void setIcon(const QIcon& icon) = 0;
    // Where the icon is on screen; empty when the tray does not say.
    virtual QRect geometry() const = 0;

signals:
    // A primary click, with the pointer where the click was.
    void activated(QPoint pointer);
    // The tray asks for the menu to be shown by the app, at the pointer.
    void menuRequested(QPoint pointer);
};

// The tray of the desktop: a StatusNotifierItem where a watcher runs on the session bus, else
// an icon docked in an X11 system tray; none when the desktop has neither. `menuItems` gives
// the menu's items, asked again each time before the menu shows.
std::unique_ptr<Tray> openTray(std::function<TrayMenuItems()> menuItems);

} // namespace thrumlet
