// SPDX-License-Identifier: MIT
#pragma once

#include "interface/view_logic.h"

#include <QIcon>
#include <QImage>

namespace thrumlet {

// One square picture of the tray icon: the red heart in colour, or the filled or
// outlined heart symbol in the given colour (the panel's text colour).
QImage trayIconPicture(view::TrayIcon icon, QColor symbolColor, int pixels);
QIcon trayIcon(view::TrayIcon icon, QColor symbolColor);

} // namespace thrumlet
