// SPDX-License-Identifier: MIT
#include "shell/appearance.h"

#include "shell/look_colours.h"

#include <QCoreApplication>
#include <QEvent>

namespace thrumlet {

DesktopAppearance::DesktopAppearance(std::unique_ptr<ColorSchemePreference> preference,
                                     QObject* parent)
    : QObject(parent), preference_(std::move(preference)) {
    // A filter on the application object sees the events of other objects in its thread too, hence
    // the check of `watched` in eventFilter().
    QCoreApplication::instance()->installEventFilter(this);
    if (preference_)
        preference_->onChanged = [this] { emit changed(); };
}

bool DesktopAppearance::dark() const {
    // A stated false still counts as an answer and means light; only a missing preference or an
    // empty answer leaves it to the palette.
    const std::optional<bool> stated = preference_ ? preference_->prefersDark() : std::nullopt;
    return stated.value_or(look::desktopIsDark());
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange)
        emit changed();
    return QObject::eventFilter(watched, event);
}

} // namespace thrumlet
