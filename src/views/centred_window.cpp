// SPDX-License-Identifier: MIT
#include "views/centred_window.h"

#include <QScreen>

namespace thrumlet {

void showCentred(QWindow& window) {
    if (const QScreen* screen = window.screen())
        window.setPosition(screen->availableGeometry().center() -
                           QPoint(window.width() / 2, window.height() / 2));
    window.show();
    window.raise();
    window.requestActivate();
}

} // namespace thrumlet
