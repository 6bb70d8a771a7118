// SPDX-License-Identifier: MIT
#include "tray/panel_window.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace thrumlet {

namespace {

// Sets or clears the window manager hints that hide an X11 window from taskbar and pager, and
// tells whether Qt runs on Wayland. Atom names are looked up with a round trip to the X server
// each time, and a failed lookup gives XCB_ATOM_NONE. Without an X11 connection the hints are left
// alone.
xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

// Qt keeps the states already set on an unmapped window when it adds its own on showing.
void setInTaskbar(QWindow& window, bool shown) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t state = intern(connection, "_NET_WM_STATE");
    if (shown) {
        // This drops the whole state list, not just the two hints.
        xcb_delete_property(connection, id, state);
    } else {
        const xcb_atom_t states[] = {intern(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                     intern(connection, "_NET_WM_STATE_SKIP_PAGER")};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, 2,
                            states);
    }
    // xcb buffers requests, so without a flush the change could reach the server late.
    xcb_flush(connection);
}

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace thrumlet
