// SPDX-License-Identifier: MIT
#pragma once

#include "model/services.h"

#include <QString>
#include <memory>

namespace thrumlet {

// The login item as an XDG autostart entry "thrumlet.desktop" in `autostartDirectory` that
// starts `executable`. Present and enabled is "enabled"; absent, hidden or switched off in the
// desktop's start-up settings is "not registered"; an entry whose program is gone is "not found".
std::unique_ptr<LoginItem> xdgAutostartLoginItem(QString autostartDirectory, QString executable);

// One Exec argument as the desktop entry format wants it: quoted where needed, '%' doubled,
// and escaped again as a string value.
QString desktopExecArgument(const QString& argument);

} // namespace thrumlet
