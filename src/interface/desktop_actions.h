// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <functional>

namespace thrumlet {

// The platform actions the views ask for and what they know of the desktop; the host decides
// what checking for updates and quitting mean.
class DesktopActions : public QObject {
    Q_OBJECT
    // Whether the desktop shows a system tray, so that views speak of the tray heart or of
    // the app's window. Decided once when the app starts.
    Q_PROPERTY(bool hasTray READ hasTray NOTIFY hasTrayChanged)

public:
    using QObject::QObject;

    bool hasTray() const { return hasTray_; }
    void setHasTray(bool hasTray);

    std::function<void()> onCheckForUpdates;
    std::function<void()> onQuit;

    // Replaces the clipboard's content with plain text.
    Q_INVOKABLE void copyText(const QString& text);
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void quit();

signals:
    void hasTrayChanged();

private:
    bool hasTray_ = true;
};

} // namespace thrumlet
