// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace thrumlet {

// $XDG_CONFIG_HOME/thrumlet/thrumlet.conf, with ~/.config when the variable is unset.
QString linuxPreferencesFile();

} // namespace thrumlet
