// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace thrumlet {

// The platform actions the views ask for and what they know of the desktop
// (`DesktopActions`); the host decides what checking for updates and quitting mean.
class DesktopActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Whether the desktop shows a system tray, so that views speak of the tray heart or of
    // the app's window. Decided once when the app starts.
    Q_PROPERTY(bool hasTray READ hasTray NOTIFY hasTrayChanged)

public:
    // No default: the views must get the host's instance from create(), not a new one.
    explicit DesktopActions(QObject* parent);

    // The instance of the engine's view host.
    static DesktopActions* create(QQmlEngine* engine, QJSEngine*);

    bool hasTray() const { return hasTray_; }
    void setHasTray(bool hasTray);

    std::function<void()> onCheckForUpdates;
    std::function<void()> onQuit;
    std::function<void(const QString& link)> onOpenInvitation;
    std::function<void(const QString& code)> onShowQrCode;

    // Replaces the clipboard's content with plain text.
    Q_INVOKABLE void copyText(const QString& text);
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void quit();
    // Shows what an invitation link would do, as opening it from outside does.
    Q_INVOKABLE void openInvitation(const QString& link);
    // Shows the code's invitation link as a QR code, for a phone's camera.
    Q_INVOKABLE void showQrCode(const QString& code);

signals:
    void hasTrayChanged();

private:
    bool hasTray_ = true;
};

} // namespace thrumlet
