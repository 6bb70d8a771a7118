// SPDX-License-Identifier: MIT
#include "views/welcome.h"

#include "views/centred_window.h"

#include <QCoreApplication>
#include <QQuickItem>

namespace thrumlet {

using namespace Qt::StringLiterals;

// Builds the first-run window if the model has not recorded it as shown, ties its size and colour
// to its content and the look, and then places it. The window stays owned here until release()
// finds it hidden or another one replaces it.
void Welcome::showOnce(ViewModel& model, std::optional<QRect> clearOf) {
    if (model.welcomeShown())
        return;
    model.setWelcomeShown(true);

    auto window = std::make_unique<QQuickView>(&host_.engine(), nullptr);
    window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                     Qt::CustomizeWindowHint);
    window->setTitle(QCoreApplication::translate("Welcome", "Welcome to Thrumlet"));
    window->setColor(host_.look().windowBackground());
    window->setResizeMode(QQuickView::SizeViewToRootObject);
    window->setSource(ViewHost::viewUrl(u"WelcomeView"_s));
    QQuickView* view = window.get();
    Look* look = &host_.look();
    // With view as the context object, the connection ends when the window is destroyed.
    QObject::connect(look, &Look::darkChanged, view,
                     [view, look] { view->setColor(look->windowBackground()); });
    // The root is null when the QML did not load; the window is then shown without fitting.
    if (QQuickItem* root = view->rootObject()) {
        QObject::connect(root, SIGNAL(closeRequested()), view, SLOT(close()));
        // Fixed to what it shows, which grows when a server problem turns up.
        const auto fit = [view, root] {
            const QSize size(int(root->implicitWidth()), int(root->implicitHeight()));
            // Equal minimum and maximum sizes keep the user from resizing it.
            view->setMinimumSize(size);
            view->setMaximumSize(size);
            view->resize(size);
        };
        fit();
        QObject::connect(root, &QQuickItem::implicitHeightChanged, view, fit);
    }
    // Only ownership moves, so view stays valid below.
    window_ = std::move(window);
    if (clearOf)
        showBeside(*view, *clearOf);
    else
        showCentred(*view);
}

void Welcome::release() {
    if (window_ && !window_->isVisible())
        window_.reset();
}

} // namespace thrumlet
