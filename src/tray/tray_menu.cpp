// SPDX-License-Identifier: MIT
#include "tray/tray_menu.h"

namespace thrumlet {

// Steps round the menu at most once, so a sole selectable item leads back to itself.
std::optional<qsizetype> nextSelectable(const TrayMenuItems& items,
                                        std::optional<qsizetype> current, int step) {
    const qsizetype count = items.size();
    if (count == 0)
        return std::nullopt;
    qsizetype at = current ? *current : (step > 0 ? count - 1 : 0);
    for (qsizetype tried = 0; tried < count; ++tried) {
        // Adding count keeps a step up from going negative: 0 - 1 + 5 gives 4.
        at = (at + step + count) % count;
        if (items[at].selectable())
            return at;
    }
    return std::nullopt;
}

} // namespace thrumlet
