// SPDX-License-Identifier: MIT
#pragma once

#include "tray/tray_icons.h"
#include "tray/tray_menu.h"

#include <QObject>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>

namespace thrumlet {

// The app's icon in the desktop's tray, whichever protocol the desktop speaks. Its tool tip is
// "Thrumlet" and the lines the app gives it.
class Tray : public QObject {
    Q_OBJECT

public:
    // Shows `icon`, drawn for the panel it sits in.
    virtual void setIcon(TrayIcon icon) = 0;
    // Where the icon is on screen; empty when the tray does not say.
    virtual QRect geometry() const = 0;
    // The menu's items may have changed; hosts that keep a copy of the menu hear of it.
    virtual void menuChanged() {}
    // Whether a panel shows the icon now.
    virtual bool shown() const { return true; }

    // Plain text, one line each, shown under the app's name.
    void setToolTip(const QStringList& lines);
    const QStringList& toolTipLines() const { return toolTipLines_; }

signals:
    // A primary click, with the pointer where the click was.
    void activated(QPoint pointer);
    // The tray asks for the menu to be shown by the app, at the pointer.
    void menuRequested(QPoint pointer);
    void shownChanged();

protected:
    // The lines changed.
    virtual void toolTipChanged() {}

private:
    QStringList toolTipLines_;
};

// The heart in the desktop's tray, now and later: a StatusNotifierItem while a watcher runs on
// the session bus, else an icon docked in an X11 system tray. A tray that comes after the
// start (an extension enabled, a panel started) gets the heart; `menuItems` gives the menu's
// items, asked again each time before the menu shows.
std::unique_ptr<Tray> openTray(std::function<TrayMenuItems()> menuItems);

} // namespace thrumlet
