// SPDX-License-Identifier: MIT
#include "shell/desktop_app.h"

#include "model/connection_lines.h"
#include "model/quick_send.h"
#include "shell/freedesktop_notifications.h"
#include "shell/log.h"
#include "shell/look_colours.h"
#include "shell/views_loader.h"
#include "tray/panel_window.h"
#include "tray/tray_icons.h"

#include <QCoreApplication>
#include <QFile>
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

DesktopApp::Settings DesktopApp::defaults(const QString& updatesFile) {
    QFile file(updatesFile);
    const QByteArray settings = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    Settings defaults;
    defaults.releaseFeed =
        releaseFeedSetting(settings, QUrl(QStringLiteral(THRUMLET_RELEASE_FEED_URL)));
    defaults.version = QStringLiteral(THRUMLET_VERSION);
    return defaults;
}

DesktopApp::DesktopApp(ViewModel& model, Settings settings,
                       std::unique_ptr<ColorSchemePreference> colorScheme,
                       std::unique_ptr<Notifications> notifications)
    : model_(model), updater_(std::move(settings.releaseFeed), std::move(settings.version)),
      appearance_(std::move(colorScheme)),
      loadViews_(settings.loadViews ? std::move(settings.loadViews) : loadViewsModule),
      notifications_(std::move(notifications)) {
    updater_.onChecked = [this](const UpdateCheck& check) { showUpdateResult(check); };
    updater_.start();
    releaseViews_.setSingleShot(true);
    releaseViews_.setInterval(settings.viewsKept);
    connect(&releaseViews_, &QTimer::timeout, this, &DesktopApp::releaseViews);
    connect(&appearance_, &DesktopAppearance::changed, this, [this] {
        if (views_)
            views_->setDark(appearance_.dark());
        refreshIcon();
    });
}

// Windows going with the app say they are hidden; nothing is left to release then.
DesktopApp::~DesktopApp() {
    if (views_)
        disconnect(views_.get(), nullptr, this, nullptr);
    if (qrCode_)
        disconnect(qrCode_.get(), nullptr, this, nullptr);
}

void DesktopApp::start() {
    tray_ = openTray([this] { return trayMenuItems(); });
    connect(tray_.get(), &Tray::activated, this, [this](QPoint pointer) {
        if (Views* windows = views())
            windows->toggleMenu(tray_->geometry(), pointer);
    });
    connect(tray_.get(), &Tray::menuRequested, this, [this](QPoint pointer) {
        // A Wayland client cannot put a menu at the pointer; the menu window has every item.
        if (onWayland()) {
            if (Views* windows = views())
                windows->toggleMenu(tray_->geometry(), pointer);
            return;
        }
        if (!trayMenu_)
            trayMenu_ = std::make_unique<TrayPopupMenu>();
        trayMenu_->popup(trayMenuItems(), look::widgetPalette(appearance_.dark()), pointer);
    });
    for (const auto changed : {&ViewModel::peopleChanged, &ViewModel::hotkeyCodeChanged})
        connect(&model_, changed, tray_.get(), &Tray::menuChanged);
    connect(&model_, &ViewModel::glowChanged, this, &DesktopApp::refreshIcon);
    connect(&model_, &ViewModel::flashChanged, this, &DesktopApp::refreshIcon);
    connect(tray_.get(), &Tray::shownChanged, this, &DesktopApp::followTray);
    refreshIcon();
    followTray();
    connect(&model_, &ViewModel::statusChanged, this, &DesktopApp::refreshToolTip);
    connect(&model_, &ViewModel::peopleChanged, this, &DesktopApp::refreshToolTip);
    // "For how long" grows by itself.
    toolTipSpans_.setInterval(std::chrono::seconds(30));
    connect(&toolTipSpans_, &QTimer::timeout, this, &DesktopApp::refreshToolTip);
    toolTipSpans_.start();
    refreshToolTip();
    if (!model_.welcomeShown())
        if (Views* windows = views())
            windows->showWelcome();
}

// A tray may come after the start and go again: without one the menu window is the app's
// ordinary window and received heartbeats pop up a notice, since nothing glows.
void DesktopApp::followTray() {
    const bool shown = tray_->shown();
    if (trayShown_ == shown)
        return;
    const bool first = !trayShown_.has_value();
    trayShown_ = shown;
    if (views_)
        views_->setHasTray(shown);
    if (shown) {
        if (!first)
            qCInfo(shellLog) << "A system tray appeared: the Thrumlet heart is in it.";
        disconnect(&model_, &ViewModel::heartbeatsReceived, this, &DesktopApp::heartbeatsReceived);
        return;
    }
    qCInfo(shellLog) << "No system tray on this desktop: showing the Thrumlet window.";
    if (Views* windows = views())
        windows->showMenuPinned();
    if (!notifications_)
        notifications_ = std::make_unique<FreedesktopNotifications>();
    notifications_->onActivated = [this] { open(); };
    connect(&model_, &ViewModel::heartbeatsReceived, this, &DesktopApp::heartbeatsReceived,
            Qt::UniqueConnection);
}

void DesktopApp::open() {
    Views* windows = views();
    if (!windows)
        return;
    if (trayShown_.value_or(false))
        windows->openMenuAt(tray_->geometry());
    else
        windows->showMenuPinned();
}

Views* DesktopApp::views() {
    if (views_ || viewsMissing_)
        return views_.get();
    QString problem;
    const ViewsModule* module = loadViews_(&problem);
    if (!module) {
        // The tray, the hot keys and receiving go on without windows.
        viewsMissing_ = true;
        qCCritical(shellLog) << "The Thrumlet windows cannot be shown:" << problem;
        return nullptr;
    }
    // Made after start(), which settles whether there is a tray.
    views_ = module->create({model_, appearance_.dark(), trayShown_.value_or(false),
                             [this] { updater_.check(true); }, [] { QCoreApplication::quit(); },
                             [this](const QString& link) { openInvitation(link); },
                             [this](const QString& code) { showQrCode(code); }});
    connect(views_.get(), &Views::windowShownOrHidden, this, &DesktopApp::windowShownOrHidden);
    return views_.get();
}

void DesktopApp::windowShownOrHidden(bool visible) {
    if (visible)
        releaseViews_.stop();
    else
        releaseViews_.start();
}

void DesktopApp::releaseViews() {
    if (views_ && views_->releaseClosed())
        returnFreedMemory();
}

void DesktopApp::takeRequestsFrom(QObject* requests) {
    connect(requests, SIGNAL(openRequested()), this, SLOT(open()));
    connect(requests, SIGNAL(quickSendRequested(int)), this, SLOT(quickSend(int)));
    connect(requests, SIGNAL(invitationRequested(QString)), this, SLOT(openInvitation(QString)));
}

void DesktopApp::openInvitation(const QString& link) {
    Views* windows = views();
    if (!windows) {
        qCWarning(shellLog) << "An invitation link arrived, but no window can show it.";
        return;
    }
    // Its window may still be drawing the prompt it replaces: that one goes after it.
    if (invitation_)
        invitation_.release()->deleteLater();
    invitation_ = std::make_unique<InvitationPrompt>(model_, link);
    connect(invitation_.get(), &InvitationPrompt::changed, this, [this] {
        if (invitation_ && invitation_->stage() == InvitationPrompt::Stage::joined)
            open();
    });
    windows->showInvitation(*invitation_);
}

void DesktopApp::showQrCode(const QString& code) {
    dropQrCode();
    qrCode_ = std::make_unique<QrCodeWindow>(code, model_.invitationLink(code));
    // A closed one goes at once: it is made again in no time.
    connect(qrCode_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            dropQrCode();
    });
    qrCode_->showCentred();
}

// It may be the window whose signal is running now, so it goes later, deaf to us.
void DesktopApp::dropQrCode() {
    if (!qrCode_)
        return;
    disconnect(qrCode_.get(), nullptr, this, nullptr);
    qrCode_->hide();
    qrCode_.release()->deleteLater();
}

void DesktopApp::quickSend(int n) {
    model_.quickSendShortcut(n);
}

// The send item names who it sends to, as the heart does.
TrayMenuItems DesktopApp::trayMenuItems() {
    const QString target = quickSendCode(model_.hotkeyCodeText(), model_.peopleCodes());
    const QString name = target.isEmpty() ? QString() : model_.displayName(target);
    return {
        {tr("Open Thrumlet"), true, [this] { open(); }},
        {name.isEmpty() ? tr("Send a heartbeat") : tr("Send a heartbeat to %1").arg(name),
         !target.isEmpty(), [this] { quickSend(0); }},
        {},
        {tr("Quit Thrumlet"), true, [] { QCoreApplication::quit(); }},
    };
}

// The notice's title says what came and from whom; its text the time or how many.
void DesktopApp::heartbeatsReceived(const QString& code, const QString& text) {
    notifications_->show(code, tr("Heartbeat from %1").arg(model_.displayName(code)), text);
}

void DesktopApp::refreshIcon() {
    tray_->setIcon(trayIconFor(model_.glow(), model_.flash()));
}

void DesktopApp::refreshToolTip() {
    tray_->setToolTip(connectionLines(model_, QDateTime::currentDateTime()));
}

void DesktopApp::showUpdateResult(const UpdateCheck& check) {
    const bool newer = check.outcome == UpdateCheck::Outcome::Newer;
    // Scheduled checks speak only of a new version, and of each version once.
    if (!check.userInitiated && (!newer || check.release->version == announcedVersion_))
        return;
    if (newer)
        announcedVersion_ = check.release->version;
    if (Views* windows = views())
        windows->showUpdateNotice(check.message, newer ? check.release->page : QUrl());
}

} // namespace thrumlet
