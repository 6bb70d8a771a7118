// SPDX-License-Identifier: MIT
#include "platform/linux/linux_haptics_parts.h"

#include "platform/linux/evdev_touch_reader.h"
#include "platform/linux/ff_actuator.h"
#include "platform/linux/heartbeat_sound.h"
#include "platform/linux/udev_touchpads.h"

#include <cstdio>

namespace thrumlet {

// Collects the haptics parts, of which the sound is made on every machine and the rest only where
// a touchpad is found. The actuator comes from the first pad that opens as one, but touch frames
// from the first pad listed, so the two may be different devices. A part that cannot be opened is
// left out without failing the others, and `touch` is handed on only once a reader has started.
HapticsParts linuxHapticsParts(std::shared_ptr<TouchInput> touch) {
    HapticsParts parts;
    parts.sound = std::make_unique<HeartbeatSound>();
    const std::vector<TouchpadDevice> pads = touchpadDevices();
    parts.hasTrackpad = !pads.empty();
    if (parts.hasTrackpad) {
        for (const TouchpadDevice& pad : pads) {
            if ((parts.actuator = FfActuator::open(pad.devnode)))
                break;
        }
        std::string whyNot;
        if (auto reader = EvdevTouchReader::start(pads.front().devnode, touch, whyNot)) {
            parts.touch = std::move(touch);
            parts.touchMonitor = std::move(reader);
        } else {
            std::printf("Touch monitoring off: %s. To allow it, install "
                        "packaging/70-thrumlet-touchpad.rules into /etc/udev/rules.d/ and log in "
                        "again (see docs/touch-and-haptics.md).\n",
                        whyNot.c_str());
            // Shows the hint at once even where stdout is a pipe and buffered in blocks.
            std::fflush(stdout);
        }
    }
    return parts;
}

} // namespace thrumlet
