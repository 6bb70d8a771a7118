// SPDX-License-Identifier: MIT
#include "interface/desktop_actions.h"

#include <QClipboard>
#include <QGuiApplication>

namespace thrumlet {

void DesktopActions::setHasTray(bool hasTray) {
    hasTray_ = hasTray;
    emit hasTrayChanged();
}

void DesktopActions::copyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->clear();
    clipboard->setText(text);
}

// Does nothing while the callback is unset, since calling an empty std::function would throw;
// quit() does the same. DesktopApp sets both in its constructor.
void DesktopActions::checkForUpdates() {
    if (onCheckForUpdates)
        onCheckForUpdates();
}

void DesktopActions::quit() {
    if (onQuit)
        onQuit();
}

} // namespace thrumlet
