// SPDX-License-Identifier: MIT
#include "touch/evdev_frame_assembler.h"

#include <algorithm>
#include <bit>

namespace thrumlet {
namespace {

// Turns a stream of evdev events into contact frames. Axis, slot and tool key events change
// `pending_` alone; SYN_REPORT copies it into `reported_`, and `frame` counts fingers and scales
// positions from that copy. SYN_DROPPED discards the pending changes and mutes the input up to the
// next report. After such a loss the caller is expected to hand the device's real state to
// `resync`, as nothing here reads it.
constexpr int maxToolFingers = 5;

double eventTime(const input_event& event) {
    return static_cast<double>(event.input_event_sec) +
           static_cast<double>(event.input_event_usec) / 1e6;
}

// An empty or reversed range would make `normalised` divide by zero or flip the axis.
bool usable(AxisRange range) {
    return range.maximum > range.minimum;
}

// With a range of 1000 to 3000, 1500 gives 0.25. Values outside the range are not clamped, so the
// result can leave 0 to 1.
double normalised(int value, AxisRange range) {
    return static_cast<double>(value - range.minimum) /
           static_cast<double>(range.maximum - range.minimum);
}

// The highest key held decides: with the keys for two and four fingers down the bits are 0b1010,
// whose width is 4.
int toolFingers(unsigned toolKeys) {
    return toolKeys == 0 ? 0 : static_cast<int>(std::bit_width(toolKeys));
}

} // namespace

int toolKeyFingers(unsigned code) {
    switch (code) {
    case BTN_TOOL_FINGER:
        return 1;
    case BTN_TOOL_DOUBLETAP:
        return 2;
    case BTN_TOOL_TRIPLETAP:
        return 3;
    case BTN_TOOL_QUADTAP:
        return 4;
    case BTN_TOOL_QUINTTAP:
        return maxToolFingers;
    default:
        return 0;
    }
}

EvdevFrameAssembler::EvdevFrameAssembler(TouchpadGeometry geometry) : geometry_(geometry) {
    // A negative count would become a huge size in the conversion below.
    geometry_.slotCount = std::max(0, geometry_.slotCount);
    const auto count = static_cast<std::size_t>(geometry_.slotCount);
    reported_.contacts.resize(count);
    pending_.contacts.resize(count);
    positions_.reserve(count);
}

std::optional<ContactFrame> EvdevFrameAssembler::feed(const input_event& event) {
    if (event.type == EV_SYN && event.code == SYN_DROPPED) {
        // The frame in progress is incomplete and whatever follows up to the next report is
        // unreliable.
        dropping_ = true;
        pending_ = reported_;
        return std::nullopt;
    }
    if (event.type == EV_SYN && event.code == SYN_REPORT) {
        if (dropping_) {
            dropping_ = false;
            pending_ = reported_;
            return std::nullopt;
        }
        // Copied, not moved: the device sends only what changed, so the next frame must build on
        // this state, current slot included.
        reported_ = pending_;
        return frame(eventTime(event));
    }
    if (!dropping_)
        apply(event);
    return std::nullopt;
}

ContactFrame EvdevFrameAssembler::resync(const TouchpadState& state, double time) {
    const std::size_t count = reported_.contacts.size();
    reported_ = state;
    // `currentSlot` checks against the geometry's slot count alone, so both contact lists must
    // keep exactly that length whatever the caller passed.
    reported_.contacts.resize(count);
    pending_ = reported_;
    dropping_ = false;
    return frame(time);
}

void EvdevFrameAssembler::apply(const input_event& event) {
    if (event.type == EV_KEY) {
        const int n = toolKeyFingers(event.code);
        if (n > 0) {
            const unsigned bit = 1u << (n - 1);
            pending_.toolKeys =
                event.value != 0 ? pending_.toolKeys | bit : pending_.toolKeys & ~bit;
        }
        return;
    }
    if (event.type != EV_ABS)
        return;
    if (event.code == ABS_MT_SLOT) {
        pending_.currentSlot = event.value;
        return;
    }
    TouchSlot* slot = currentSlot();
    if (!slot)
        return;
    switch (event.code) {
    case ABS_MT_TRACKING_ID:
        // A negative tracking id lifts the finger; the slot's last position stays but `frame`
        // skips it.
        slot->active = event.value >= 0;
        break;
    case ABS_MT_POSITION_X:
        slot->x = event.value;
        break;
    case ABS_MT_POSITION_Y:
        slot->y = event.value;
        break;
    default:
        break;
    }
}

TouchSlot* EvdevFrameAssembler::currentSlot() {
    // A slot number the device did not announce is ignored rather than trusted.
    const int s = pending_.currentSlot;
    if (s < 0 || s >= geometry_.slotCount)
        return nullptr;
    return &pending_.contacts[static_cast<std::size_t>(s)];
}

ContactFrame EvdevFrameAssembler::frame(double time) {
    // Reuses the buffer that the previous frame's span points into, which ends that span's
    // validity.
    positions_.clear();
    int active = 0;
    const bool positioned = usable(geometry_.x) && usable(geometry_.y);
    for (const TouchSlot& slot : reported_.contacts) {
        if (!slot.active)
            continue;
        ++active;
        if (positioned)
            positions_.push_back(
                {normalised(slot.x, geometry_.x), normalised(slot.y, geometry_.y)});
    }
    // With more fingers than slots only the BTN_TOOL_* keys know the real count.
    const int tools = toolFingers(reported_.toolKeys);
    // On a two-slot pad with four fingers down, `active` is 2 and `tools` is 4, so the frame
    // reports 4 fingers with two positions. When the slots can hold the tool count, the slots
    // alone decide.
    const int fingers = tools > geometry_.slotCount ? std::max(active, tools) : active;
    return {fingers, positions_, time};
}

} // namespace thrumlet
