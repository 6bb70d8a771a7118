// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <functional>

namespace thrumlet {

// The platform actions the views ask for; the host decides what checking for updates and
// quitting mean.
class DesktopActions : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    std::function<void()> onCheckForUpdates;
    std::function<void()> onQuit;

    // Replaces the clipboard's content with plain text.
    Q_INVOKABLE void copyText(const QString& text);
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void quit();
};

} // namespace thrumlet
