// SPDX-License-Identifier: MIT
#pragma once

#include "shell/appearance.h"
#include "shell/notifications.h"
#include "shell/qr_code_window.h"
#include "shell/updater.h"
#include "shell/views.h"
#include "tray/tray.h"
#include "tray/tray_popup_menu.h"

#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace thrumlet {

// The running desktop app: the tray heart that follows glow and flash, with its menu, the menu
// window it opens (an ordinary window on a desktop without a tray), the welcome window on the
// first start and the update checks. The windows and their QML engine exist only from their
// first showing until a while after they close, since a tray app mostly waits.
class DesktopApp : public QObject {
    Q_OBJECT

public:
    struct Settings {
        QUrl releaseFeed;
        QString version;
        // How long closed windows are kept, so that opening again soon is instant.
        std::chrono::milliseconds viewsKept = std::chrono::seconds(30);
        // Where the windows come from; the module beside the program unless told.
        std::function<const ViewsModule*(QString* problem)> loadViews;
    };

    // Without a `colorScheme` the palette decides; without `notifications` the desktop's own are
    // used, where there is no tray.
    DesktopApp(ViewModel& model, Settings settings,
               std::unique_ptr<ColorSchemePreference> colorScheme = nullptr,
               std::unique_ptr<Notifications> notifications = nullptr);
    ~DesktopApp() override;

    void start();
    // Follows the openRequested(), quickSendRequested(int) and invitationRequested(QString)
    // signals of another process's requests.
    void takeRequestsFrom(QObject* requests);

    // The release feed (the build's, or the one the file `updatesFile` names) and the build's
    // version.
    static Settings defaults(const QString& updatesFile);

    // Whether a window's views (and the QML engine) exist now.
    bool viewsLoaded() const { return views_ && views_->loaded(); }

public slots:
    // Shows the menu window: at the tray heart, or as the app's own window without a tray.
    void open();
    // Shows what an invitation link would do; a later link replaces one not yet joined.
    void openInvitation(const QString& link);
    // The code's invitation link as a QR code in a small window of its own; a later one
    // replaces it.
    void showQrCode(const QString& code);

private slots:
    // As `thrumlet --quick-send n` asks.
    void quickSend(int n);
    void heartbeatsReceived(const QString& code, const QString& text);

private:
    // The windows, their module loaded on first use; nothing when it cannot be.
    Views* views();
    // Closed windows go once none has been shown for `viewsKept`.
    void windowShownOrHidden(bool visible);
    void releaseViews();
    void dropQrCode();
    void followTray();
    void refreshIcon();
    void refreshToolTip();
    TrayMenuItems trayMenuItems();
    void showUpdateResult(const UpdateCheck& check);

    ViewModel& model_;
    Updater updater_;
    DesktopAppearance appearance_;
    std::function<const ViewsModule*(QString* problem)> loadViews_;
    std::unique_ptr<Views> views_;
    bool viewsMissing_ = false;
    QTimer releaseViews_;
    std::unique_ptr<Tray> tray_;
    // Whether a panel shows the heart; unknown until start().
    std::optional<bool> trayShown_;
    QTimer toolTipSpans_;
    // Made on the first request: a window, even unshown, counts among the app's windows.
    std::unique_ptr<TrayPopupMenu> trayMenu_;
    std::unique_ptr<Notifications> notifications_;
    QString announcedVersion_;
    std::unique_ptr<InvitationPrompt> invitation_;
    std::unique_ptr<QrCodeWindow> qrCode_;
};

} // namespace thrumlet
