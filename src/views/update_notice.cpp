// SPDX-License-Identifier: MIT
#include "views/update_notice.h"

#include "views/centred_window.h"

#include <QQuickItem>

namespace thrumlet {

using namespace Qt::StringLiterals;

// Builds the notice window on the first call and reuses it for later ones, putting the new message
// and page into its root item before sizing and centring it. Releasing drops a window that is not
// visible, and the next call then builds another.
void UpdateNotice::show(const QString& message, const QUrl& downloadPage) {
    if (!window_) {
        window_ = std::make_unique<QQuickView>(&host_.engine(), nullptr);
        window_->setFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint);
        window_->setTitle(u"Thrumlet"_s);
        window_->setResizeMode(QQuickView::SizeViewToRootObject);
        QQuickView* view = window_.get();
        Look* look = &host_.look();
        view->setColor(look->windowBackground());
        // The view is the context object, so the connection ends with the window and the lambda
        // never runs on a deleted view.
        QObject::connect(look, &Look::darkChanged, view,
                         [view, look] { view->setColor(look->windowBackground()); });
        view->setSource(ViewHost::viewUrl(u"UpdateNoticeView"_s));
        // Connected by name, because closeRequested is found on the loaded root item at run time.
        if (QQuickItem* root = view->rootObject())
            QObject::connect(root, SIGNAL(closeRequested()), view, SLOT(close()));
    }
    QQuickView* view = window_.get();
    QQuickItem* root = view->rootObject();
    // Without a root item the view did not load, and no empty window is shown.
    if (!root)
        return;
    root->setProperty("message", message);
    root->setProperty("page", downloadPage);
    // Read after the properties are set, so that the size can follow the new message.
    const QSize size(int(root->implicitWidth()), int(root->implicitHeight()));
    view->resize(size);
    showCentred(*view);
}

void UpdateNotice::release() {
    if (window_ && !window_->isVisible())
        window_.reset();
}

} // namespace thrumlet
