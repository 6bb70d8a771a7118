// SPDX-License-Identifier: MIT
#pragma once

#include "touch/haptics.h"
#include "touch/touch_input.h"

#include <memory>

namespace thrumlet {

// Finds the touchpads and opens what this machine offers: a force-feedback actuator, touch
// frames from the first touchpad into `touch`, and the heartbeat sound.
HapticsParts linuxHapticsParts(std::shared_ptr<TouchInput> touch);

} // namespace thrumlet
