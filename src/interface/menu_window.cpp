// SPDX-License-Identifier: MIT
#include "interface/menu_window.h"

#include "interface/popup_placement.h"

#include <QGuiApplication>
#include <QScreen>

namespace thrumlet {

using namespace Qt::StringLiterals;

// Keeps a reference to host in the colour handler and runs on its engine, so host has to outlive
// this window.
MenuWindow::MenuWindow(ViewHost& host, QObject* model)
    : model_(model), view_(&host.engine(), nullptr) {
    view_.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view_.setResizeMode(QQuickView::SizeViewToRootObject);
    view_.setColor(host.look().windowBackground());
    view_.setTitle(u"Thrumlet"_s);
    connect(&host.look(), &Look::darkChanged, this,
            [this, &host] { view_.setColor(host.look().windowBackground()); });
    view_.setSource(ViewHost::viewUrl(u"MenuView"_s));
    connect(&view_, &QWindow::activeChanged, this, [this] {
        // The visibility check keeps a loss of focus that follows hide() from starting the clock.
        if (!view_.isActive() && !pinned_ && view_.isVisible()) {
            view_.hide();
            sinceHidden_.start();
        }
    });
}

void MenuWindow::toggle(QRect iconGeometry, QPoint pointer) {
    // A click on the icon first takes the focus from the open panel, which hides it; that
    // same click must not open it again.
    if (view_.isVisible() || (sinceHidden_.isValid() && sinceHidden_.elapsed() < 300)) {
        view_.hide();
        // Cleared so that the next click opens the panel, even within the 300 ms.
        sinceHidden_.invalidate();
        return;
    }
    QScreen* screen =
        QGuiApplication::screenAt(iconGeometry.isEmpty() ? pointer : iconGeometry.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Lower bounds for a view whose content has no size yet: 0 by 0 is placed as 360 by 1.
    const QSize size(qMax(view_.width(), 360), qMax(view_.height(), 1));
    if (screen)
        view_.setPosition(
            popupPlacement(iconGeometry, pointer, size, screen->availableGeometry()).topLeft());
    open();
}

void MenuWindow::showPinned() {
    // Set before the window opens and never reset, so losing the focus no longer hides it.
    pinned_ = true;
    view_.setFlags(Qt::Window);
    open();
}

void MenuWindow::open() {
    // Set by name, as the model is known here only as a QObject.
    model_->setProperty("glow", false);
    view_.show();
    view_.raise();
    view_.requestActivate();
}

} // namespace thrumlet
