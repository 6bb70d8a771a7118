// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QImage>
#include <QVariantMap>
#include <optional>

class QQuickItem;

namespace thrumlet {

// Draws an item tree into an image without a window or a display, with the software scene
// graph, so the same views can be pictured on a desktop, under Xvfb and in CI.
// The item is laid out at its implicit size; the image has ratio pixels per point.
// Nothing when the item has no size or drawing fails.
std::optional<QImage> renderOffscreen(QQuickItem* item, QColor background, qreal ratio = 2.0);

} // namespace thrumlet
