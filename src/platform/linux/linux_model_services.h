// SPDX-License-Identifier: MIT
#pragma once

#include "model/model.h"
#include "platform/linux/configuration_home.h"

namespace thrumlet {

// The model's services on this Linux desktop: preferences and the autostart entry under `home`,
// the desktop's idle time and device name, X11 or portal hot keys, and the touchpad, with
// relays from `relays`. Needs the application object.
ModelServices linuxModelServices(const ConfigurationHome& home, RelayFactory relays);

} // namespace thrumlet
