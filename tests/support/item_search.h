// SPDX-License-Identifier: MIT
#pragma once

#include <QQuickItem>
#include <QString>
#include <functional>

namespace thrumlet::testing {

// Items made by repeaters are not QObject children, so these search the item tree.
QQuickItem* findItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& match);
QQuickItem* named(QQuickItem* root, const QString& objectName);

} // namespace thrumlet::testing
