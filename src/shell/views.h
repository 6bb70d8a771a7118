// SPDX-License-Identifier: MIT
#pragma once

#include "model/view_model.h"
#include "shell/invitation_prompt.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace thrumlet {

// What the windows are made with: the one model, the appearance, whether they speak of a tray
// heart or of the app's own window, and what their check-for-updates and quit buttons do.
struct ViewsContext {
    ViewModel& model;
    bool dark = false;
    bool hasTray = true;
    std::function<void()> onCheckForUpdates;
    std::function<void()> onQuit;
    // A link pasted where a code goes.
    std::function<void(const QString& link)> onOpenInvitation;
    // The card menu's "Show QR code".
    std::function<void(const QString& code)> onShowQrCode;
};

// The windows that run on Qt Quick: the menu window and the welcome window. They live in a
// module of their own that the app loads when a window is first wanted, since a tray app
// mostly waits and Qt Quick is much of its memory.
class Views : public QObject {
    Q_OBJECT

public:
    // Opens the menu window at the tray heart, or closes it when it is open (a second click).
    virtual void toggleMenu(QRect iconGeometry, QPoint pointer) = 0;
    // Shows the menu window at the heart, or centred when the tray gives no geometry.
    virtual void openMenuAt(QRect iconGeometry) = 0;
    // The menu window as the ordinary window of a desktop without a tray.
    virtual void showMenuPinned() = 0;
    // The first-run window; the caller decides whether it is due.
    virtual void showWelcome() = 0;
    // The window of an opened invitation link, following `prompt` while it lives; a later
    // invitation replaces the shown one.
    virtual void showInvitation(InvitationPrompt& prompt) = 0;
    // What an update check found, with the download page of a newer version (else empty).
    virtual void showUpdateNotice(const QString& message, const QUrl& downloadPage) = 0;
    virtual void setDark(bool dark) = 0;
    // A tray came or went: the windows speak of the heart or of the app's own window.
    virtual void setHasTray(bool hasTray) = 0;
    // Drops the closed windows and, once none is left, the QML engine; true when nothing is
    // left.
    virtual bool releaseClosed() = 0;
    // Whether a window or the engine exists now.
    virtual bool loaded() const = 0;

signals:
    // A window appeared or went away.
    void windowShownOrHidden(bool visible);
};

// The entry of the views' module: one instance, handed out by loadViewsModule().
class ViewsModule {
public:
    virtual std::unique_ptr<Views> create(ViewsContext context) const = 0;
    // Draws the menu window with the sample state into a PNG file; true when written.
    virtual bool renderSnapshot(const QString& path, bool dark) const = 0;

protected:
    ~ViewsModule() = default;
};

} // namespace thrumlet
