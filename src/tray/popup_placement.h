// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace thrumlet {

// Where a popup goes: under the tray icon when the panel is at the top of the screen, above it
// otherwise, centred on it; at the pointer when the tray gives no icon geometry. Always inside
// the screen's available area.
QRect popupPlacement(QRect icon, QPoint pointer, QSize popup, QRect available);

// Where the menu window goes: as a popup at the icon, or, when the tray gives no icon geometry,
// against the edge of the available area nearer the pointer, centred on the pointer.
QRect panelPlacement(QRect icon, QPoint pointer, QSize popup, QRect available);

} // namespace thrumlet
