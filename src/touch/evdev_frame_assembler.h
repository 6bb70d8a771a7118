// SPDX-License-Identifier: MIT
#pragma once

#include "touch/four_finger_double_tap.h"

#include <linux/input.h>
#include <optional>
#include <span>
#include <vector>

namespace thrumlet {

struct AxisRange {
    int minimum = 0;
    int maximum = 0;
};

// What the assembler needs to know about a touchpad: its slot count and position ranges.
struct TouchpadGeometry {
    int slotCount = 0;
    AxisRange x;
    AxisRange y;
};

struct TouchSlot {
    bool active = false;
    int x = 0;
    int y = 0;
};

// The contact state of a multitouch (protocol B) device.
struct TouchpadState {
    std::vector<TouchSlot> contacts;
    int currentSlot = 0;
    // Bit n-1 set while the key for n fingers (BTN_TOOL_FINGER ... BTN_TOOL_QUINTTAP) is down.
    unsigned toolKeys = 0;
};

// One contact frame; `positions` stays valid until the assembler is fed again.
struct ContactFrame {
    int fingers = 0;
    std::span<const TouchPoint> positions;
    double time = 0;
};

// Finger count a BTN_TOOL_* key stands for, 0 for any other key.
int toolKeyFingers(unsigned code);

// Turns evdev events, from a device or a recording, into one contact frame per SYN_REPORT.
class EvdevFrameAssembler {
public:
    explicit EvdevFrameAssembler(TouchpadGeometry geometry);

    std::optional<ContactFrame> feed(const input_event& event);

    // Replaces the state after events were lost, e.g. with the device's state read after
    // SYN_DROPPED, and reports it as a frame.
    ContactFrame resync(const TouchpadState& state, double time);

    const TouchpadGeometry& geometry() const { return geometry_; }

private:
    void apply(const input_event& event);
    ContactFrame frame(double time);
    TouchSlot* currentSlot();

    TouchpadGeometry geometry_;
    // `reported_` is the state as of the last SYN_REPORT; `pending_` collects the frame in
    // progress, so a frame cut short by SYN_DROPPED can be thrown away.
    TouchpadState reported_;
    TouchpadState pending_;
    bool dropping_ = false;
    std::vector<TouchPoint> positions_;
};

} // namespace thrumlet
