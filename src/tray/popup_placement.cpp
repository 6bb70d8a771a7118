// SPDX-License-Identifier: MIT
#include "tray/popup_placement.h"

#include <algorithm>

namespace thrumlet {

// Places a popup beside the tray icon or the pointer by plain geometry. The anchor's middle
// against the area's middle decides the side, and the result is then pushed inside the area; the
// panel variant reuses this and replaces only the vertical position.
QRect popupPlacement(QRect icon, QPoint pointer, QSize popup, QRect available) {
    const QRect anchor = icon.isEmpty() ? QRect(pointer, QSize(1, 1)) : icon;
    const int middleX = anchor.x() + anchor.width() / 2;
    const int middleY = anchor.y() + anchor.height() / 2;
    const bool below = middleY < available.y() + available.height() / 2;
    const int gap = icon.isEmpty() ? 0 : 4;
    // QRect::bottom() is the last row inside, hence the 1: an icon at y 0, 24 high, puts the popup
    // at 23 + 1 + 4 = 28.
    QPoint topLeft(middleX - popup.width() / 2,
                   below ? anchor.bottom() + 1 + gap : anchor.top() - gap - popup.height());
    // A popup larger than the area keeps its top left corner inside; std::clamp needs a lower
    // bound no greater than the upper.
    const int right = std::max(available.left(), available.right() + 1 - popup.width());
    const int bottom = std::max(available.top(), available.bottom() + 1 - popup.height());
    topLeft.setX(std::clamp(topLeft.x(), available.left(), right));
    topLeft.setY(std::clamp(topLeft.y(), available.top(), bottom));
    return QRect(topLeft, popup);
}

QRect panelPlacement(QRect icon, QPoint pointer, QSize popup, QRect available) {
    QRect placed = popupPlacement(icon, pointer, popup, available);
    // The pointer may be on the host's menu, below the panel: it tells only the panel's edge.
    if (icon.isEmpty())
        placed.moveTop(pointer.y() < available.y() + available.height() / 2
                           ? available.top()
                           : std::max(available.top(), available.bottom() + 1 - popup.height()));
    return placed;
}

} // namespace thrumlet
