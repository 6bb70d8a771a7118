// SPDX-License-Identifier: MIT
#include "platform/linux/evdev_touch_reader.h"

#include <gtest/gtest.h>
#include <libevdev/libevdev.h>
#include <memory>

using namespace thrumlet;

namespace {

// Lets unique_ptr release the C object with libevdev's own function; plain delete would be wrong
// for it.
struct LibevdevDeleter {
    void operator()(libevdev* device) const { libevdev_free(device); }
};

// A device that exists only in libevdev's memory, described as a five-slot touchpad.
std::unique_ptr<libevdev, LibevdevDeleter> fiveSlotTouchpad() {
    std::unique_ptr<libevdev, LibevdevDeleter> device(libevdev_new());
    // The fields are value, minimum, maximum, fuzz, flat and resolution. Slots numbered 0 to 4
    // make five, which is why the expected slot count is one more than the maximum.
    const input_absinfo slotNumbers{0, 0, 4, 0, 0, 0};
    const input_absinfo x{0, 0, 3000, 0, 0, 30};
    const input_absinfo y{0, 0, 2000, 0, 0, 30};
    const input_absinfo ids{0, -1, 65535, 0, 0, 0};
    // libevdev takes the number of slots from this range, so it has to be known before slot values
    // can be set. Axis codes need an input_absinfo, while the key codes below take null.
    libevdev_enable_event_code(device.get(), EV_ABS, ABS_MT_SLOT, &slotNumbers);
    libevdev_enable_event_code(device.get(), EV_ABS, ABS_MT_POSITION_X, &x);
    libevdev_enable_event_code(device.get(), EV_ABS, ABS_MT_POSITION_Y, &y);
    libevdev_enable_event_code(device.get(), EV_ABS, ABS_MT_TRACKING_ID, &ids);
    for (unsigned key : {BTN_TOUCH, BTN_TOOL_FINGER, BTN_TOOL_DOUBLETAP, BTN_TOOL_TRIPLETAP,
                         BTN_TOOL_QUADTAP, BTN_TOOL_QUINTTAP})
        libevdev_enable_event_code(device.get(), EV_KEY, key, nullptr);
    return device;
}

} // namespace

TEST(EvdevDeviceState, GeometryAndStateAsLibevdevKnowsThem) {
    auto device = fiveSlotTouchpad();
    const TouchpadGeometry geometry = touchpadGeometry(device.get());
    EXPECT_EQ(geometry.slotCount, 5);
    EXPECT_EQ(geometry.x.maximum, 3000);
    EXPECT_EQ(geometry.y.maximum, 2000);

    // Two fingers in slots 1 and 3; the others are free (tracking id -1).
    for (unsigned s = 0; s < 5; ++s)
        libevdev_set_slot_value(device.get(), s, ABS_MT_TRACKING_ID, -1);
    // A tracking id of 0 or more marks a finger; 20 and 21 are arbitrary but distinct.
    libevdev_set_slot_value(device.get(), 1, ABS_MT_TRACKING_ID, 20);
    // The two fingers sit at the ends of the x range, 0 and 3000, which must scale to 0.0 and 1.0.
    // Their y of 1000 out of 2000 becomes 0.5.
    libevdev_set_slot_value(device.get(), 1, ABS_MT_POSITION_X, 0);
    libevdev_set_slot_value(device.get(), 1, ABS_MT_POSITION_Y, 1000);
    libevdev_set_slot_value(device.get(), 3, ABS_MT_TRACKING_ID, 21);
    libevdev_set_slot_value(device.get(), 3, ABS_MT_POSITION_X, 3000);
    libevdev_set_slot_value(device.get(), 3, ABS_MT_POSITION_Y, 1000);
    // Writing slot values by index does not select a slot, so the current one is set separately.
    // Later events without a slot number would belong to it.
    libevdev_set_event_value(device.get(), EV_ABS, ABS_MT_SLOT, 3);
    libevdev_set_event_value(device.get(), EV_KEY, BTN_TOOL_DOUBLETAP, 1);

    const TouchpadState state = touchpadState(device.get(), geometry.slotCount);
    ASSERT_EQ(state.contacts.size(), 5u);
    EXPECT_FALSE(state.contacts[0].active);
    EXPECT_TRUE(state.contacts[1].active);
    EXPECT_TRUE(state.contacts[3].active);
    EXPECT_EQ(state.currentSlot, 3);
    // Each tool key has its own bit; the double-tap key alone gives bit 1, the value 2.
    EXPECT_EQ(state.toolKeys, 1u << 1);

    EvdevFrameAssembler assembler(geometry);
    // Builds a frame from the full state, with no events fed in before. Positions hold only active
    // contacts in slot order, so positions[0] is slot 1 and positions[1] is slot 3.
    const ContactFrame frame = assembler.resync(state, 4.5);
    EXPECT_EQ(frame.fingers, 2);
    ASSERT_EQ(frame.positions.size(), 2u);
    EXPECT_DOUBLE_EQ(frame.positions[0].x, 0.0);
    EXPECT_DOUBLE_EQ(frame.positions[1].x, 1.0);
    EXPECT_DOUBLE_EQ(frame.positions[1].y, 0.5);
}
