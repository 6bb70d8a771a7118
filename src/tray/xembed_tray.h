// SPDX-License-Identifier: MIT
#pragma once

#include "tray/tray.h"
#include "tray/tray_tool_tip.h"

#include <QAbstractNativeEventFilter>
#include <QRasterWindow>
#include <QTimer>
#include <functional>
#include <optional>
#include <xcb/xcb.h>

namespace thrumlet {

// The icon as a small window docked in an X11 system tray (the freedesktop system tray
// protocol over XEmbed), on Qt's own X connection. It docks again whenever a new tray starts.
class XEmbedTray : public Tray, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // None unless the app runs on X11 and a tray owns the screen's tray selection.
    static std::unique_ptr<XEmbedTray> find();
    // On X11, an icon that docks in the tray there is and in every tray that starts later.
    static std::unique_ptr<XEmbedTray> watch();
    ~XEmbedTray() override;

    void setIcon(TrayIcon icon) override;
    QRect geometry() const override;
    // Whether a tray has been asked to take the icon.
    bool shown() const override { return manager_ != XCB_NONE; }
    // The docked window's X id.
    xcb_window_t windowId() const;
    // The tool tip, while one has been shown.
    const TrayToolTip* toolTip() const { return window_.toolTip.get(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    void toolTipChanged() override;

private:
    struct Atoms {
        xcb_atom_t selection = XCB_ATOM_NONE;
        xcb_atom_t opcode = XCB_ATOM_NONE;
        xcb_atom_t manager = XCB_ATOM_NONE;
        xcb_atom_t xembedInfo = XCB_ATOM_NONE;
        xcb_atom_t visual = XCB_ATOM_NONE;
        xcb_atom_t colors = XCB_ATOM_NONE;
    };

    class IconWindow : public QRasterWindow {
    public:
        explicit IconWindow(XEmbedTray& tray);
        // The icon's size in the window's own units, the same in the screen's pixels at any
        // scale.
        QSize logicalIconSize() const;
        TrayIcon icon = TrayIcon::OutlinedHeart;
        // Whether the tray's visual has an alpha channel, so the icon is drawn over nothing.
        bool translucent = false;
        // Made when first shown, as the idle app keeps no window it does not show.
        std::unique_ptr<TrayToolTip> toolTip;
        void showToolTip();

    protected:
        void paintEvent(QPaintEvent* event) override;
        void mousePressEvent(QMouseEvent* event) override;
        void mouseMoveEvent(QMouseEvent* event) override;
        // The pointer leaving.
        bool event(QEvent* event) override;

    private:
        QImage trayBackground();
        void hideToolTip();

        XEmbedTray& tray_;
        // Runs only from the pointer's last move on the icon until the tip shows.
        QTimer hover_;
    };

    XEmbedTray(xcb_connection_t* connection, xcb_screen_t* screen, const Atoms& atoms);
    void followManager();
    void dock();
    void writeSizeHints();
    // The text colour the tray asks its icons to use, where it says.
    std::optional<QColor> trayForeground() const;

    xcb_connection_t* connection_;
    xcb_screen_t* screen_;
    xcb_window_t root_;
    Atoms atoms_;
    xcb_window_t manager_ = XCB_NONE;
    IconWindow window_;
};

} // namespace thrumlet
