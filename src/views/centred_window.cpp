// SPDX-License-Identifier: MIT
#include "views/centred_window.h"

#include <QScreen>
#include <algorithm>

namespace thrumlet {

namespace {

// Places a window on its screen, in the middle or beside another, then shows it in front and asks
// for focus. The position is set before show(); with no screen that step is skipped.
void showInFront(QWindow& window) {
    window.show();
    window.raise();
    window.requestActivate();
}

} // namespace

void showCentred(QWindow& window) {
    if (const QScreen* screen = window.screen())
        window.setPosition(screen->availableGeometry().center() -
                           QPoint(window.width() / 2, window.height() / 2));
    showInFront(window);
}

// The std::max keeps the clamp's upper bound from falling below its lower one, so a window taller
// than the area starts at its top.
QPoint besidePlacement(QRect other, QSize size, QRect available) {
    constexpr int gap = 16;
    // Level with the other window's middle, kept on the screen.
    const int top = std::clamp(other.center().y() - size.height() / 2, available.top(),
                               std::max(available.top(), available.bottom() + 1 - size.height()));
    if (other.left() - gap - size.width() >= available.left())
        return {other.left() - gap - size.width(), top};
    // right() is the last pixel inside, hence the + 1: another window at 100, 400 wide, puts this
    // one at 499 + 1 + 16 = 516.
    if (other.right() + 1 + gap + size.width() <= available.right() + 1)
        return {other.right() + 1 + gap, top};
    return available.center() - QPoint(size.width() / 2, size.height() / 2);
}

void showBeside(QWindow& window, QRect other) {
    if (const QScreen* screen = window.screen())
        window.setPosition(besidePlacement(other, window.size(), screen->availableGeometry()));
    showInFront(window);
}

} // namespace thrumlet
