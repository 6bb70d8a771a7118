// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

namespace thrumlet {

enum class TrayIcon { RedHeartEmoji, FilledHeart, OutlinedHeart };

// A heartbeat waiting to be seen (glow) wins over the short flash after a quick send.
TrayIcon trayIconFor(bool glow, bool flash);

// What the heart symbol is drawn in. On a panel of known colour, one colour against it; where
// the panel is unknown, a light symbol with a dark rim, which reads on light and dark panels.
struct TrayInk {
    QColor symbol;
    // None when invalid.
    QColor rim;
};
TrayInk trayInkOn(QColor panel);
TrayInk trayInkOnAnyPanel();

// The contrast of two colours as the web's accessibility guidelines define it: 1 to 21.
double contrastRatio(QColor a, QColor b);

// One square picture of the tray icon: the red heart in colour, or the filled or outlined
// heart symbol in the given ink.
QImage trayIconPicture(TrayIcon icon, TrayInk ink, int pixels);
QIcon trayIcon(TrayIcon icon, TrayInk ink);

} // namespace thrumlet
