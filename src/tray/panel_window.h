// SPDX-License-Identifier: MIT
#pragma once

#include <QWindow>

namespace thrumlet {

// Keeps a window that belongs to the tray heart (the menu panel) out of the taskbar and the
// pager, where X11 panels would give it a button of its own, or lets it back in. Only while the
// window is not shown.
void setInTaskbar(QWindow& window, bool shown);

// Whether windows are Wayland surfaces, which the app cannot place.
bool onWayland();

} // namespace thrumlet
