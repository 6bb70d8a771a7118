// SPDX-License-Identifier: MIT
#pragma once

#include "model/services.h"

#include <QDBusConnection>
#include <memory>
#include <optional>

namespace thrumlet {

// The freedesktop appearance setting "color-scheme" as the settings portal reports it (GNOME
// and KDE offer it), followed as it changes. States nothing where no portal answers.
std::unique_ptr<ColorSchemePreference>
portalColorScheme(QDBusConnection bus = QDBusConnection::sessionBus());

// The portal's value: 1 prefers dark, 2 prefers light, 0 (or anything else) no preference.
std::optional<bool> darkFromColorScheme(uint value);

} // namespace thrumlet
