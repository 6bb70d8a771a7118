// SPDX-License-Identifier: MIT
#include "views/desktop_actions.h"

#include "views/view_host.h"

#include <QClipboard>
#include <QGuiApplication>

namespace thrumlet {

// Passes requests from the views to callbacks set from outside, and does the clipboard copy
// itself. create() gives QML the actions object of the engine's view host, or null without a host.
DesktopActions::DesktopActions(QObject* parent) : QObject(parent) {}

DesktopActions* DesktopActions::create(QQmlEngine* engine, QJSEngine*) {
    ViewHost* host = ViewHost::of(engine);
    return host ? &host->actions() : nullptr;
}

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

void DesktopActions::checkForUpdates() {
    // Calling an empty std::function throws, so a request with no callback set is dropped, here
    // and in the actions below.
    if (onCheckForUpdates)
        onCheckForUpdates();
}

void DesktopActions::quit() {
    if (onQuit)
        onQuit();
}

void DesktopActions::openInvitation(const QString& link) {
    if (onOpenInvitation)
        onOpenInvitation(link);
}

void DesktopActions::showQrCode(const QString& code) {
    if (onShowQrCode)
        onShowQrCode(code);
}

} // namespace thrumlet
