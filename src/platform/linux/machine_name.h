// SPDX-License-Identifier: MIT
#pragma once

#include "model/services.h"

#include <memory>

namespace thrumlet {

// systemd-hostnamed's pretty host name (what desktops call the device name), else the host name.
std::unique_ptr<MachineName> linuxMachineName();

} // namespace thrumlet
