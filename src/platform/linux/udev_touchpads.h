// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace thrumlet {

struct TouchpadDevice {
    // The device number of the event node: unique among present devices, stable while plugged.
    std::uint64_t id = 0;
    std::string devnode;
};

// Touchpads (ID_INPUT_TOUCHPAD=1) that have an event node, in udev's enumeration order.
std::vector<TouchpadDevice> touchpadDevices();

std::vector<std::uint64_t> multitouchDeviceIDs();

} // namespace thrumlet
