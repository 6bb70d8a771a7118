// SPDX-License-Identifier: MIT
#include "views/offscreen_render.h"

#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickRenderTarget>
#include <QQuickWindow>
#include <cmath>

namespace thrumlet {

std::optional<QImage> renderOffscreen(QQuickItem* item, QColor background, qreal ratio) {
    if (!item)
        return std::nullopt;
    QQuickRenderControl control;
    QQuickWindow window(&control);
    window.setColor(background);
    QQuickItem* previousParent = item->parentItem();
    item->setParentItem(window.contentItem());

    // Implicit sizes settle only after polishing, so lay out once before measuring.
    control.polishItems();
    const QSizeF size(item->implicitWidth(), item->implicitHeight());
    if (size.isEmpty()) {
        item->setParentItem(previousParent);
        return std::nullopt;
    }
    item->setSize(size);
    const QSize points(int(std::ceil(size.width())), int(std::ceil(size.height())));
    window.setGeometry(QRect(QPoint(0, 0), points));
    window.contentItem()->setSize(size);

    QImage image(points * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    QQuickRenderTarget target = QQuickRenderTarget::fromPaintDevice(&image);
    target.setDevicePixelRatio(ratio);
    window.setRenderTarget(target);

    // The software scene graph paints straight into the image; there is no graphics device
    // to initialise.
    control.polishItems();
    control.beginFrame();
    control.sync();
    control.render();
    control.endFrame();
    item->setParentItem(previousParent);
    return image;
}

} // namespace thrumlet
