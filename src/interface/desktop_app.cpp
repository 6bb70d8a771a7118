// SPDX-License-Identifier: MIT
#include "interface/desktop_app.h"

#include "interface/freedesktop_notifications.h"
#include "interface/log.h"
#include "interface/tray_icons.h"
#include "interface/view_logic.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// The allocator keeps what the views freed unless told to give it back.
void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

// A file that cannot be opened counts as empty settings, handed on together with the feed address
// set at build time.
DesktopApp::Settings DesktopApp::defaults(const QString& updatesFile) {
    QFile file(updatesFile);
    const QByteArray settings = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return {releaseFeedSetting(settings, QUrl(QStringLiteral(THRUMLET_RELEASE_FEED_URL))),
            QStringLiteral(THRUMLET_VERSION)};
}

// Connects the parts but opens no window; start() does that. Members are initialised in the order
// the class declares them, whatever the order here, so appearance_ has to be declared before
// host_, which asks it for dark(), and host_ before welcome_.
DesktopApp::DesktopApp(ViewModel& model, Settings settings,
                       std::unique_ptr<ColorSchemePreference> colorScheme,
                       std::unique_ptr<Notifications> notifications)
    : model_(model), updater_(std::move(settings.releaseFeed), std::move(settings.version)),
      appearance_(std::move(colorScheme)), host_(model, appearance_.dark()), welcome_(host_),
      notifications_(std::move(notifications)) {
    // Set before start(), so that even the first result finds its handler.
    updater_.onChecked = [this](const UpdateCheck& check) { showUpdateResult(check); };
    updater_.start();
    host_.actions().onCheckForUpdates = [this] { updater_.check(true); };
    host_.actions().onQuit = [] { QCoreApplication::quit(); };
    // One timer serves both the menu and the welcome window.
    releaseViews_.setSingleShot(true);
    releaseViews_.setInterval(settings.viewsKept);
    connect(&releaseViews_, &QTimer::timeout, this, &DesktopApp::releaseViews);
    connect(&appearance_, &DesktopAppearance::changed, this, [this] {
        host_.look().setDark(appearance_.dark());
        refreshIcon();
    });
}

// Windows going with the app say they are hidden; nothing is left to release then.
DesktopApp::~DesktopApp() {
    // Otherwise the hiding would reach windowShownOrHidden() and start the timer of an object
    // being destroyed.
    if (menu_)
        disconnect(&menu_->view(), nullptr, this, nullptr);
    if (QQuickView* window = welcome_.window())
        disconnect(window, nullptr, this, nullptr);
}

// Picks one of two modes for the whole run. Later code tells them apart by tray_, which stays null
// without a tray.
void DesktopApp::start() {
    host_.actions().setHasTray(QSystemTrayIcon::isSystemTrayAvailable());
    if (!host_.actions().hasTray()) {
        qCInfo(interfaceLog) << "No system tray on this desktop: showing the Thrumlet window.";
        menu().showPinned();
        // Nothing glows without a tray, so received heartbeats also pop up a notice.
        if (!notifications_)
            notifications_ = std::make_unique<FreedesktopNotifications>();
        // Set on an object passed to the constructor as well as on one made here.
        notifications_->onActivated = [this] { open(); };
        connect(&model_, &ViewModel::heartbeatsReceived, this, &DesktopApp::heartbeatsReceived);
    } else {
        tray_ = std::make_unique<QSystemTrayIcon>();
        tray_->setToolTip(u"Thrumlet"_s);
        trayMenu_.addAction(u"Open Thrumlet"_s, this, [this] { open(); });
        sendAction_ = trayMenu_.addAction(u"Send a heartbeat"_s, this, [this] { quickSend(0); });
        trayMenu_.addSeparator();
        trayMenu_.addAction(u"Quit Thrumlet"_s, this, [] { QCoreApplication::quit(); });
        // Refreshed at each opening, so the send item is current without following every change of
        // the quick-send target.
        connect(&trayMenu_, &QMenu::aboutToShow, this, [this] { refreshTrayMenu(); });
        refreshTrayMenu();
        tray_->setContextMenu(&trayMenu_);
        connect(tray_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // The context menu set above already answers this click; every other kind of
                    // activation toggles the panel.
                    if (reason == QSystemTrayIcon::Context)
                        return;
                    menu().toggle(tray_->geometry(), QCursor::pos());
                });
        connect(&model_, &ViewModel::glowChanged, this, &DesktopApp::refreshIcon);
        connect(&model_, &ViewModel::flashChanged, this, &DesktopApp::refreshIcon);
        // The icon is set before show(), as Qt warns about a tray item shown without one.
        refreshIcon();
        tray_->show();
    }
    welcome_.showOnce(model_);
    // If there is a welcome window, hiding it starts the same release timer as hiding the menu.
    if (QQuickView* window = welcome_.window())
        connect(window, &QWindow::visibleChanged, this, &DesktopApp::windowShownOrHidden);
}

void DesktopApp::open() {
    if (tray_)
        menu().openAt(tray_->geometry());
    else
        menu().showPinned();
}

// Makes the window on first use and again after releaseViews() has dropped it, so the reference
// must not be kept for later. Each new window needs its own connection, made before it is first
// shown.
MenuWindow& DesktopApp::menu() {
    if (!menu_) {
        menu_ = std::make_unique<MenuWindow>(host_, model_);
        connect(&menu_->view(), &QWindow::visibleChanged, this, &DesktopApp::windowShownOrHidden);
    }
    return *menu_;
}

// Showing either window stops the timer; hiding either starts it afresh with the full interval. It
// can therefore run out while the other window is still open, which releaseViews() checks for.
void DesktopApp::windowShownOrHidden(bool visible) {
    if (visible)
        releaseViews_.stop();
    else
        releaseViews_.start();
}

// Drops only what is hidden now. If the welcome window was closed while the menu stays open, the
// welcome window goes and the menu and the engine remain.
void DesktopApp::releaseViews() {
    if (menu_ && !menu_->view().isVisible()) {
        // Destroying the window must not start the timer again through windowShownOrHidden().
        disconnect(&menu_->view(), nullptr, this, nullptr);
        menu_.reset();
    }
    if (QQuickView* window = welcome_.window(); window && !window->isVisible()) {
        disconnect(window, nullptr, this, nullptr);
        welcome_.release();
    }
    // A remaining window still runs on the engine; hiding it later starts the timer for another
    // try.
    if (menu_ || welcome_.window())
        return;
    // The views are gone by now, so none loses its engine. Trimming comes last, to return what
    // both the views and the engine freed.
    host_.releaseEngine();
    returnFreedMemory();
}

void DesktopApp::takeRequestsFrom(QObject* requests) {
    // Connected by name, so requests may be of any class with these signals. A mismatch shows only
    // as a warning at run time, and open() and quickSend(int) have to stay slots.
    connect(requests, SIGNAL(openRequested()), this, SLOT(open()));
    connect(requests, SIGNAL(quickSendRequested(int)), this, SLOT(quickSend(int)));
}

void DesktopApp::quickSend(int n) {
    model_.quickSendShortcut(n);
}

// The send item names who it sends to, as the heart does.
void DesktopApp::refreshTrayMenu() {
    trayMenu_.setPalette(host_.look().widgetPalette());
    const QString target = host_.people().quickSendCode();
    const QString name = host_.people().quickSendName();
    // An empty code means there is nobody to send to. A target without a name stays enabled under
    // the general label.
    sendAction_->setEnabled(!target.isEmpty());
    sendAction_->setText(name.isEmpty() ? u"Send a heartbeat"_s : u"Send a heartbeat to "_s + name);
}

// Connected only in the mode without a tray, after start() has made sure that notifications_ is
// set.
void DesktopApp::heartbeatsReceived(const QString& code, const QString& text) {
    notifications_->show(code, model_.displayName(code), text);
}

// The appearance can change before start() or on a desktop without a tray, hence the null check.
void DesktopApp::refreshIcon() {
    if (!tray_)
        return;
    const auto choice = view::trayIcon(model_.glow(), model_.flash());
    const QColor symbol = appearance_.dark() ? QColor(255, 255, 255) : QColor(35, 35, 35);
    tray_->setIcon(thrumlet::trayIcon(choice, symbol));
}

void DesktopApp::showUpdateResult(const UpdateCheck& check) {
    const bool newer = check.outcome == UpdateCheck::Outcome::Newer;
    // Scheduled checks speak only of a new version, and of each version once.
    if (!check.userInitiated && (!newer || check.release->version == announcedVersion_))
        return;
    // Noted for checks the user asked for too: once such a check has shown version 1.2, a
    // scheduled one finding 1.2 stays quiet, while 1.3 is announced.
    if (newer)
        announcedVersion_ = check.release->version;
    auto* box = new QMessageBox(newer ? QMessageBox::Information : QMessageBox::NoIcon,
                                u"Thrumlet"_s, check.message);
    // show() returns at once, so the box outlives this call and has to delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setPalette(host_.look().widgetPalette());
    if (newer) {
        QPushButton* download = box->addButton(u"Open download page"_s, QMessageBox::AcceptRole);
        box->addButton(u"Later"_s, QMessageBox::RejectRole);
        // Copied, because the click comes after this call, when check may be gone.
        const QUrl page = check.release->page;
        connect(download, &QPushButton::clicked, box, [page] { QDesktopServices::openUrl(page); });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace thrumlet
