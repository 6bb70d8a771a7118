// SPDX-License-Identifier: MIT
#include "platform/linux/evdev_touch_reader.h"
#include "platform/linux/ff_actuator.h"
#include "platform/linux/ff_haptic.h"
#include "platform/linux/linux_haptics_parts.h"
#include "platform/linux/udev_touchpads.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {

// Sends PulseAudio clients to a socket that does not exist. The last argument replaces any value
// already set, and the change holds for the whole process, so it must come before a sound
// connects.
void silenceAudio() {
    setenv("PULSE_SERVER", "unix:/nonexistent/thrumlet-test", 1);
}

} // namespace

TEST(LinuxTouchpads, EnumerationMatchesWhatHapticsReports) {
    silenceAudio();
    const std::vector<TouchpadDevice> pads = touchpadDevices();
    std::set<std::uint64_t> ids;
    for (const TouchpadDevice& pad : pads) {
        EXPECT_TRUE(ids.insert(pad.id).second) << "ids are unique: " << pad.devnode;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(pad.devnode.rfind("/dev/input/event", 0), 0u) << pad.devnode;
    }
    EXPECT_EQ(multitouchDeviceIDs().size(), pads.size());

    auto touch = std::make_shared<TouchInput>([](std::function<void()>) {});
    HapticsParts parts = linuxHapticsParts(touch);
    EXPECT_EQ(parts.hasTrackpad, !pads.empty());
    EXPECT_NE(parts.sound, nullptr);
    Haptics haptics(std::move(parts), [](std::function<void()>) {});
    // Only this outcome can be fixed in advance; with a touchpad present, the level depends on the
    // machine's hardware.
    if (pads.empty()) {
        // A machine without input devices, such as a build container.
        EXPECT_EQ(haptics.level(), u"None (no sound)"_s);
        EXPECT_FALSE(haptics.touchMonitoring());
    }
}

TEST(LinuxTouchpads, NodesThatAreNotTouchpadsAreRefused) {
    // The first path cannot be opened at all. The second exists but is no input device, so it has
    // to be turned down after a look at what it is.
    for (const char* node : {"/nonexistent/event0", "/dev/null"}) {
        EXPECT_EQ(FfActuator::open(node), nullptr) << node;
        std::string whyNot;
        auto touch = std::make_shared<TouchInput>([](std::function<void()>) {});
        EXPECT_EQ(EvdevTouchReader::start(node, touch, whyNot), nullptr) << node;
        // The reason must name the node, so that a message about one of several devices can be
        // traced to it.
        EXPECT_NE(whyNot.find(node), std::string::npos) << whyNot;
    }
}

TEST(FfActuator, ClickEffectHasTheKernelLayout) {
    const ff_effect effect = hapticClickEffect(35);
    EXPECT_EQ(effect.type, 0x4f);
    EXPECT_EQ(effect.id, -1) << "the kernel assigns the id";
    // The haptic member of the union: usage, vendor id, vendor page, intensity, repeat, period.
    unsigned char bytes[12];
    // Comparing raw bytes checks the position of each field as well as its value. The intensity 35
    // must start at byte 6, low byte first, and unused bytes must be zero.
    std::memcpy(bytes, &effect.u, sizeof(bytes));
    const unsigned char expected[12] = {0x03, 0x10, 0, 0, 0, 0, 35, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof(bytes)), 0);
}
