// SPDX-License-Identifier: MIT
#include "views/menu_window.h"

#include "tray/panel_window.h"
#include "tray/popup_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QScreen>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

QScreen* screenAt(QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

MenuWindow::MenuWindow(ViewHost& host, ViewModel& model)
    : model_(model), view_(&host.engine(), nullptr) {
    view_.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view_.setResizeMode(QQuickView::SizeViewToRootObject);
    view_.setColor(host.look().windowBackground());
    view_.setTitle(u"Thrumlet"_s);
    connect(&host.look(), &Look::darkChanged, this,
            [this, &host] { view_.setColor(host.look().windowBackground()); });
    view_.setSource(ViewHost::viewUrl(u"MenuView"_s));
    // The panel has no frame of its own; a hairline keeps it apart from a light desktop.
    if (QQuickItem* root = view_.rootObject())
        root->setProperty("framed", true);
    view_.installEventFilter(this);
    connect(&view_, &QWindow::activeChanged, this, [this] {
        if (!view_.isActive() && !pinned_ && view_.isVisible()) {
            view_.hide();
            sinceHidden_.start();
        }
    });
    connect(&view_, &QWindow::heightChanged, this, [this] {
        if (!pinned_ && view_.isVisible())
            place();
    });
    // A heartbeat that arrives while the window is open has been seen there.
    connect(&model_, &ViewModel::glowChanged, this, [this] {
        if (model_.glow() && view_.isVisible())
            model_.setGlow(false);
    });
    // A Wayland client cannot place its windows, and a panel in the middle of the screen
    // would be no panel: there the menu window is an ordinary one with a title bar.
    if (onWayland())
        pin();
}

void MenuWindow::pin() {
    pinned_ = true;
    view_.setFlags(Qt::Window);
    if (view_.handle() && !view_.isVisible())
        setInTaskbar(view_, true);
    if (QQuickItem* root = view_.rootObject())
        root->setProperty("framed", false);
    if (!onWayland())
        return;
    // Tiling compositors float a window of fixed size instead of tiling it across the screen.
    const auto fixSize = [this] {
        view_.setMinimumSize(view_.size());
        view_.setMaximumSize(view_.size());
    };
    fixSize();
    connect(&view_, &QWindow::widthChanged, this, fixSize);
    connect(&view_, &QWindow::heightChanged, this, fixSize);
}

void MenuWindow::toggle(QRect iconGeometry, QPoint pointer) {
    if (pinned_) {
        if (view_.isVisible())
            view_.hide();
        else
            showPinned();
        return;
    }
    // A click on the icon first takes the focus from the open panel, which hides it; that
    // same click must not open it again.
    if (view_.isVisible() || (sinceHidden_.isValid() && sinceHidden_.elapsed() < 300)) {
        view_.hide();
        sinceHidden_.invalidate();
        return;
    }
    QScreen* screen = screenAt(iconGeometry.isEmpty() ? pointer : iconGeometry.center());
    if (!screen)
        return open();
    anchor_ = Anchor{iconGeometry, pointer, screen->availableGeometry()};
    place();
    open();
}

void MenuWindow::openAt(QRect iconGeometry) {
    if (pinned_)
        return showPinned();
    // A host that keeps the icon's place to itself was just used with the pointer (its menu,
    // a click), so the pointer tells which edge of which screen the tray is on.
    const QPoint near = iconGeometry.isEmpty() ? QCursor::pos() : iconGeometry.center();
    if (QScreen* screen = screenAt(near)) {
        anchor_ = Anchor{iconGeometry, near, screen->availableGeometry()};
        place();
    }
    open();
}

void MenuWindow::showPinned() {
    if (!pinned_)
        pin();
    if (!placedOnce_) {
        placedOnce_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            view_.setPosition(screen->availableGeometry().center() -
                              QPoint(view_.width() / 2, view_.height() / 2));
    }
    open();
}

bool MenuWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &view_ && event->type() == QEvent::KeyPress && !pinned_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        view_.hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MenuWindow::place() {
    if (!anchor_)
        return;
    const QSize size(qMax(view_.width(), 360), qMax(view_.height(), 1));
    view_.setPosition(
        panelPlacement(anchor_->icon, anchor_->pointer, size, anchor_->available).topLeft());
}

void MenuWindow::open() {
    model_.setGlow(false);
    if (!pinned_ && !view_.isVisible())
        setInTaskbar(view_, false);
    view_.show();
    view_.raise();
    view_.requestActivate();
}

} // namespace thrumlet
