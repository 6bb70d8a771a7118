// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <QWindow>

namespace thrumlet {

// Shows a window of its own (the welcome, an update notice) in the middle of its screen, in
// front and focused.
void showCentred(QWindow& window);

// Where a window of `size` goes beside `other` on the screen's `available` area so as to hide
// none of it: left of it where there is room, else right, else the middle of the screen.
QPoint besidePlacement(QRect other, QSize size, QRect available);
// Shows the window as showCentred() does, but beside `other`.
void showBeside(QWindow& window, QRect other);

} // namespace thrumlet
