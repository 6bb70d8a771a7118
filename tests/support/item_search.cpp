// SPDX-License-Identifier: MIT
#include "item_search.h"

namespace thrumlet::testing {

// Walks the item tree depth first, testing an item before its children, and returns the first
// match or null. The root itself can match and must not be null.
QQuickItem* findItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& match) {
    if (match(root))
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, match))
            return found;
    return nullptr;
}

QQuickItem* named(QQuickItem* root, const QString& objectName) {
    return findItem(root, [&](QQuickItem* item) { return item->objectName() == objectName; });
}

} // namespace thrumlet::testing
