// SPDX-License-Identifier: MIT
#include "views/quick_views.h"

#include "tray/panel_window.h"
#include "views/snapshot.h"

namespace thrumlet {

// Owns the app's Quick windows and passes each request on to the one it concerns. The menu is
// built by menu() on first use; the other three wrappers exist from the start, and their window()
// may be null. Each window's visibleChanged is forwarded as windowShownOrHidden, and the places
// that drop a window disconnect it first, so that its destruction is not announced as a hide. They
// all share host_, which is declared before them and so is destroyed after them. releaseClosed()
// leads back to a state without windows or engine.
QuickViews::QuickViews(ViewsContext context)
    : model_(context.model), host_(context.model, context.dark), welcome_(host_), notice_(host_),
      invitation_(host_) {
    host_.actions().setHasTray(context.hasTray);
    // The context came by value, so its callbacks can be moved into the host's actions instead of
    // copied.
    host_.actions().onCheckForUpdates = std::move(context.onCheckForUpdates);
    host_.actions().onQuit = std::move(context.onQuit);
    host_.actions().onOpenInvitation = std::move(context.onOpenInvitation);
    host_.actions().onShowQrCode = std::move(context.onShowQrCode);
}

// Windows going with the views say they are hidden; nobody is left to hear it.
QuickViews::~QuickViews() {
    if (menu_)
        disconnect(&menu_->view(), nullptr, this, nullptr);
    for (QQuickView* window : {welcome_.window(), notice_.window(), invitation_.window()})
        if (window)
            disconnect(window, nullptr, this, nullptr);
}

MenuWindow& QuickViews::menu() {
    if (!menu_) {
        menu_ = std::make_unique<MenuWindow>(host_, model_);
        connect(&menu_->view(), &QWindow::visibleChanged, this, &Views::windowShownOrHidden);
    }
    return *menu_;
}

void QuickViews::toggleMenu(QRect iconGeometry, QPoint pointer) {
    menu().toggle(iconGeometry, pointer);
}

void QuickViews::openMenuAt(QRect iconGeometry) {
    menu().openAt(iconGeometry);
}

void QuickViews::showMenuPinned() {
    menu().showPinned();
}

// Without a tray the app's window is open already; the welcome must not cover it.
void QuickViews::showWelcome() {
    std::optional<QRect> menuWindow;
    if (menu_ && menu_->view().isVisible())
        menuWindow = menu_->view().frameGeometry();
    welcome_.showOnce(model_, menuWindow);
    // The same window can be shown again; UniqueConnection keeps a second show from announcing
    // each change twice.
    if (QQuickView* window = welcome_.window())
        connect(window, &QWindow::visibleChanged, this, &Views::windowShownOrHidden,
                Qt::UniqueConnection);
}

void QuickViews::showUpdateNotice(const QString& message, const QUrl& downloadPage) {
    notice_.show(message, downloadPage);
    if (QQuickView* window = notice_.window())
        connect(window, &QWindow::visibleChanged, this, &Views::windowShownOrHidden,
                Qt::UniqueConnection);
}

void QuickViews::showInvitation(InvitationPrompt& prompt) {
    invitation_.show(prompt);
    if (QQuickView* window = invitation_.window())
        connect(window, &QWindow::visibleChanged, this, &Views::windowShownOrHidden,
                Qt::UniqueConnection);
}

void QuickViews::setDark(bool dark) {
    host_.look().setDark(dark);
}

// The ordinary window of a desktop without a tray gives way to the panel at the heart; the
// next opening makes it anew as one.
void QuickViews::setHasTray(bool hasTray) {
    host_.actions().setHasTray(hasTray);
    // On Wayland a new menu window would pin itself again, so the present one is kept.
    if (hasTray && menu_ && menu_->pinned() && !onWayland()) {
        disconnect(&menu_->view(), nullptr, this, nullptr);
        // The connection is gone by now, so the hide is announced by hand, and just for a window
        // that was on show.
        if (menu_->view().isVisible())
            emit windowShownOrHidden(false);
        menu_.reset();
    }
}

// Drops each hidden window, then the engine once no window is left, and returns whether it got
// that far. One window still open keeps the engine, since the windows are built on it; the caller
// can ask again after a later hide.
bool QuickViews::releaseClosed() {
    if (menu_ && !menu_->view().isVisible()) {
        disconnect(&menu_->view(), nullptr, this, nullptr);
        menu_.reset();
    }
    if (QQuickView* window = welcome_.window(); window && !window->isVisible()) {
        disconnect(window, nullptr, this, nullptr);
        welcome_.release();
    }
    if (QQuickView* window = notice_.window(); window && !window->isVisible()) {
        disconnect(window, nullptr, this, nullptr);
        notice_.release();
    }
    if (QQuickView* window = invitation_.window(); window && !window->isVisible()) {
        disconnect(window, nullptr, this, nullptr);
        invitation_.release();
    }
    if (menu_ || welcome_.window() || notice_.window() || invitation_.window())
        return false;
    host_.releaseEngine();
    return true;
}

bool QuickViews::loaded() const {
    return host_.hasEngine();
}

namespace {

class QuickViewsModule final : public ViewsModule {
public:
    std::unique_ptr<Views> create(ViewsContext context) const override {
        return std::make_unique<QuickViews>(std::move(context));
    }
    bool renderSnapshot(const QString& path, bool dark) const override {
        return thrumlet::renderSnapshot(path, dark);
    }
};

} // namespace

const ViewsModule& quickViewsModule() {
    // Built at the first call and kept until the program exits, so callers may hold on to the
    // reference.
    static const QuickViewsModule module;
    return module;
}

} // namespace thrumlet
