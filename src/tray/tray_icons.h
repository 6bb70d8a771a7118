// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QImage>

namespace thrumlet {

enum class TrayIcon { RedHeartEmoji, FilledHeart, OutlinedHeart };

// A heartbeat waiting to be seen (glow) wins over the short flash after a quick send.
TrayIcon trayIconFor(bool glow, bool flash);

// One square picture of the tray icon: the red heart in colour, or the filled or
// outlined heart symbol in the given colour (the panel's text colour).
QImage trayIconPicture(TrayIcon icon, QColor symbolColor, int pixels);
QIcon trayIcon(TrayIcon icon, QColor symbolColor);

} // namespace thrumlet
