// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace thrumlet {

// One entry of the tray's menu; one without text is a separator.
struct TrayMenuItem {
    QString text;
    bool enabled = true;
    std::function<void()> triggered;

    bool isSeparator() const { return text.isEmpty(); }
    bool selectable() const { return !isSeparator() && enabled; }
};
using TrayMenuItems = QList<TrayMenuItem>;

// The item a step up (`step` -1) or down (+1) from `current` that can be chosen, wrapping
// round at the ends; from none, the first or last such item. None when no item can be chosen.
std::optional<qsizetype> nextSelectable(const TrayMenuItems& items,
                                        std::optional<qsizetype> current, int step);

} // namespace thrumlet
