// SPDX-License-Identifier: MIT
#pragma once

#include "model/palette.h"

#include <QColor>
#include <QPalette>

// The text and window colours of the views, in the light or dark appearance; also what the
// few windows drawn without them (the tray menu, the update notice) are painted with.
namespace thrumlet::look {

// A colour from 0–255 channels and an opacity from 0 to 1.
QColor rgba(int r, int g, int b, qreal alpha = 1.0);
QColor colour(const palette::Rgb& rgb);

// Whether the desktop's current palette is a dark one.
bool desktopIsDark();

QColor primary(bool dark);
QColor secondary(bool dark);
QColor tertiary(bool dark);
QColor windowBackground(bool dark);
QPalette widgetPalette(bool dark);

} // namespace thrumlet::look
