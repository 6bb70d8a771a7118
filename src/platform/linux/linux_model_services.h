// SPDX-License-Identifier: MIT
#pragma once

#include "model/model.h"

namespace thrumlet {

// The model's services on this Linux desktop: preferences under $XDG_CONFIG_HOME, the desktop's
// idle time and device name, an XDG autostart entry that starts this executable, X11 or portal
// hot keys, and the touchpad. Needs the application object.
ModelServices linuxModelServices();

} // namespace thrumlet
