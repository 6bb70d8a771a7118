// SPDX-License-Identifier: MIT
#include "touch/evdev_frame_assembler.h"
#include "touch/touch_input.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace thrumlet;

namespace {

// A touchpad with five slots and a 3000 x 2000 surface, like most current laptops.
const TouchpadGeometry fiveSlots{5, {0, 3000}, {0, 2000}};
// An older pad that tracks two contacts and counts the rest with BTN_TOOL_* keys only.
const TouchpadGeometry twoSlots{2, {1000, 5000}, {1000, 4000}};

// Writes events the way the kernel orders them: per-slot values, then the key and
// single-touch emulation events, a hardware time stamp and the report.
class Recording {
public:
    std::vector<input_event> events;

    Recording& slot(int s) { return add(EV_ABS, ABS_MT_SLOT, s); }
    Recording& down(int trackingID, int x, int y) {
        add(EV_ABS, ABS_MT_TRACKING_ID, trackingID);
        add(EV_ABS, ABS_MT_POSITION_X, x);
        return add(EV_ABS, ABS_MT_POSITION_Y, y);
    }
    Recording& move(int x, int y) {
        add(EV_ABS, ABS_MT_POSITION_X, x);
        return add(EV_ABS, ABS_MT_POSITION_Y, y);
    }
    Recording& up() { return add(EV_ABS, ABS_MT_TRACKING_ID, -1); }
    // Switches the BTN_TOOL_* key from `from` fingers to `to` fingers (0 = none).
    Recording& tool(int from, int to) {
        if (from > 0)
            add(EV_KEY, toolKey(from), 0);
        if (to > 0)
            add(EV_KEY, toolKey(to), 1);
        if ((from == 0) != (to == 0))
            add(EV_KEY, BTN_TOUCH, to > 0 ? 1 : 0);
        return *this;
    }
    Recording& report(double time) {
        now = time;
        add(EV_ABS, ABS_X, 1500);
        add(EV_MSC, MSC_TIMESTAMP, 7000);
        return add(EV_SYN, SYN_REPORT, 0);
    }
    Recording& dropped() { return add(EV_SYN, SYN_DROPPED, 0); }
    Recording& add(unsigned short type, unsigned short code, int value) {
        input_event e{};
        e.input_event_sec = static_cast<decltype(e.input_event_sec)>(std::floor(now));
        e.input_event_usec =
            static_cast<decltype(e.input_event_usec)>(std::lround((now - std::floor(now)) * 1e6));
        e.type = type;
        e.code = code;
        e.value = value;
        events.push_back(e);
        return *this;
    }

private:
    static unsigned short toolKey(int fingers) {
        static constexpr unsigned short keys[] = {BTN_TOOL_FINGER, BTN_TOOL_DOUBLETAP,
                                                  BTN_TOOL_TRIPLETAP, BTN_TOOL_QUADTAP,
                                                  BTN_TOOL_QUINTTAP};
        return keys[fingers - 1];
    }
    double now = 0;
};

struct Seen {
    int fingers;
    double time;
    std::vector<TouchPoint> positions;
};

std::vector<Seen> frames(EvdevFrameAssembler& assembler, const std::vector<input_event>& events) {
    std::vector<Seen> seen;
    for (const input_event& e : events) {
        if (const auto f = assembler.feed(e))
            seen.push_back({f->fingers, f->time, {f->positions.begin(), f->positions.end()}});
    }
    return seen;
}

std::vector<int> fingerCounts(const std::vector<Seen>& seen) {
    std::vector<int> counts;
    for (const Seen& s : seen)
        counts.push_back(s.fingers);
    return counts;
}

// Four fingers landing in two steps, as real hands do, then lifting together.
void fourFingerTap(Recording& r, double start, int x, int firstID) {
    r.slot(0).down(firstID, x, 1000).slot(1).down(firstID + 1, x + 300, 1000).tool(0, 2);
    r.report(start);
    r.slot(2).down(firstID + 2, x + 600, 1000).slot(3).down(firstID + 3, x + 900, 1000);
    r.tool(2, 4).report(start + 0.02);
    r.report(start + 0.06);
    for (int s = 0; s < 4; ++s)
        r.slot(s).up();
    r.tool(4, 0).report(start + 0.08);
}

// Feeds a recording through the assembler into TouchInput; returns the firing frame numbers.
std::vector<std::size_t> doubleTapFirings(const TouchpadGeometry& geometry,
                                          const std::vector<input_event>& events) {
    EvdevFrameAssembler assembler(geometry);
    int posted = 0;
    TouchInput input([&](std::function<void()>) { ++posted; });
    std::vector<std::size_t> firings;
    std::size_t frameNumber = 0;
    for (const input_event& e : events) {
        if (const auto f = assembler.feed(e)) {
            const int before = posted;
            input.onContacts(f->fingers, f->positions, f->time);
            if (posted != before)
                firings.push_back(frameNumber);
            ++frameNumber;
        }
    }
    return firings;
}

} // namespace

TEST(EvdevFrameAssembler, OneFingerGivesNormalisedPositionsAndEventTimes) {
    Recording r;
    r.slot(0).down(40, 1500, 500).tool(0, 1).report(12.25);
    r.move(3000, 2000).report(12.5);
    r.up().tool(1, 0).report(12.75);

    EvdevFrameAssembler assembler(fiveSlots);
    const auto seen = frames(assembler, r.events);
    ASSERT_EQ(fingerCounts(seen), (std::vector<int>{1, 1, 0}));
    EXPECT_DOUBLE_EQ(seen[0].time, 12.25);
    ASSERT_EQ(seen[0].positions.size(), 1u);
    EXPECT_DOUBLE_EQ(seen[0].positions[0].x, 0.5);
    EXPECT_DOUBLE_EQ(seen[0].positions[0].y, 0.25);
    EXPECT_DOUBLE_EQ(seen[1].positions[0].x, 1.0);
    EXPECT_DOUBLE_EQ(seen[1].positions[0].y, 1.0);
    EXPECT_TRUE(seen[2].positions.empty());
}

TEST(EvdevFrameAssembler, TwoFingersLiftOneAtATime) {
    Recording r;
    r.slot(0).down(1, 0, 0).slot(1).down(2, 3000, 2000).tool(0, 2).report(1.0);
    r.slot(0).up().tool(2, 1).report(1.1);
    r.slot(1).up().tool(1, 0).report(1.2);

    EvdevFrameAssembler assembler(fiveSlots);
    const auto seen = frames(assembler, r.events);
    ASSERT_EQ(fingerCounts(seen), (std::vector<int>{2, 1, 0}));
    const auto centroid = contactCentroid(seen[0].positions);
    ASSERT_TRUE(centroid);
    EXPECT_DOUBLE_EQ(centroid->x, 0.5);
    EXPECT_DOUBLE_EQ(centroid->y, 0.5);
    ASSERT_EQ(seen[1].positions.size(), 1u);
    EXPECT_DOUBLE_EQ(seen[1].positions[0].x, 1.0) << "the finger left in slot 1 remains";
}

TEST(EvdevFrameAssembler, FourFingersCountFromTheSlots) {
    Recording r;
    fourFingerTap(r, 5.0, 1000, 10);
    EvdevFrameAssembler assembler(fiveSlots);
    const auto seen = frames(assembler, r.events);
    ASSERT_EQ(fingerCounts(seen), (std::vector<int>{2, 4, 4, 0}));
    const auto centroid = contactCentroid(seen[1].positions);
    ASSERT_TRUE(centroid);
    EXPECT_DOUBLE_EQ(centroid->x, 1450.0 / 3000);
    EXPECT_DOUBLE_EQ(centroid->y, 0.5);
}

TEST(EvdevFrameAssembler, MoreFingersThanSlotsCountFromTheToolKeys) {
    Recording r;
    r.slot(0).down(1, 2000, 2000).slot(1).down(2, 3000, 2000).tool(0, 2).report(1.0);
    r.tool(2, 4).report(1.02);
    r.tool(4, 5).report(1.04);
    // A slot the device never announced must not be written to.
    r.slot(7).down(9, 100, 100).slot(-1).up().report(1.06);
    r.slot(0).up().slot(1).up().tool(5, 0).report(1.08);

    EvdevFrameAssembler assembler(twoSlots);
    const auto seen = frames(assembler, r.events);
    EXPECT_EQ(fingerCounts(seen), (std::vector<int>{2, 4, 5, 5, 0}));
    ASSERT_EQ(seen[1].positions.size(), 2u);
    EXPECT_DOUBLE_EQ(seen[1].positions[0].x, 0.25);
    EXPECT_DOUBLE_EQ(seen[1].positions[1].y, 1.0 / 3);
}

TEST(EvdevFrameAssembler, ToolKeysDoNotInflateACountTheSlotsCanHold) {
    Recording r;
    // A stale key after lost events: five slots can hold four fingers, so slots rule.
    r.slot(0).down(1, 100, 100).tool(0, 4).report(1.0);
    EvdevFrameAssembler assembler(fiveSlots);
    EXPECT_EQ(fingerCounts(frames(assembler, r.events)), (std::vector<int>{1}));

    // Without slots at all, the keys are all there is.
    Recording keysOnly;
    keysOnly.tool(0, 3).report(1.0).tool(3, 0).report(1.1);
    EvdevFrameAssembler noSlots(TouchpadGeometry{});
    const auto seen = frames(noSlots, keysOnly.events);
    EXPECT_EQ(fingerCounts(seen), (std::vector<int>{3, 0}));
    EXPECT_TRUE(seen[0].positions.empty());
}

TEST(EvdevFrameAssembler, SynDroppedDiscardsTheBrokenFrameUntilTheNextReport) {
    Recording r;
    r.slot(0).down(1, 1500, 1000).tool(0, 1).report(1.0);
    // Half a frame, then the buffer overflowed: neither part may reach a frame.
    r.slot(1).down(2, 0, 0).dropped();
    r.slot(2).down(3, 0, 0).tool(1, 3).report(1.1);
    r.slot(0).move(3000, 1000).report(1.2);

    EvdevFrameAssembler assembler(fiveSlots);
    const auto seen = frames(assembler, r.events);
    ASSERT_EQ(fingerCounts(seen), (std::vector<int>{1, 1}));
    EXPECT_DOUBLE_EQ(seen[1].time, 1.2);
    EXPECT_DOUBLE_EQ(seen[1].positions[0].x, 1.0);

    // The device's state read after the drop replaces what the assembler knew.
    TouchpadState now;
    now.contacts.resize(5);
    now.contacts[3] = {true, 0, 2000};
    now.contacts[4] = {true, 3000, 2000};
    now.currentSlot = 4;
    now.toolKeys = 1u << 1;
    const ContactFrame resynced = assembler.resync(now, 1.3);
    EXPECT_EQ(resynced.fingers, 2);
    EXPECT_DOUBLE_EQ(contactCentroid(resynced.positions)->x, 0.5);

    // Later events build on the new state, starting from its current slot.
    Recording after;
    after.up().report(1.4);
    EXPECT_EQ(fingerCounts(frames(assembler, after.events)), (std::vector<int>{1}));
}

TEST(EvdevFrameAssembler, RecordedDoubleTapsThroughTheRecogniser) {
    struct Case {
        const char* name;
        TouchpadGeometry geometry;
        std::vector<input_event> events;
        std::vector<std::size_t> firings;
    };
    std::vector<Case> cases;

    {
        Recording r;
        fourFingerTap(r, 10.0, 1000, 1);
        fourFingerTap(r, 10.25, 1030, 5);
        cases.push_back({"double tap", fiveSlots, r.events, {7}});
    }
    {
        // The second tap slides 600 units (0.2 of the width) while down.
        Recording r;
        fourFingerTap(r, 10.0, 1000, 1);
        r.slot(0).down(5, 1000, 1000).slot(1).down(6, 1300, 1000);
        r.slot(2).down(7, 1600, 1000).slot(3).down(8, 1900, 1000).tool(0, 4).report(10.25);
        for (int s = 0; s < 4; ++s)
            r.slot(s).move(1600 + 300 * s, 1000);
        r.report(10.29);
        for (int s = 0; s < 4; ++s)
            r.slot(s).up();
        r.tool(4, 0).report(10.32);
        cases.push_back({"moving tap", fiveSlots, r.events, {}});
    }
    {
        // Two slots, four fingers by the keys: the count is right, the centroid is partial.
        Recording r;
        for (double start : {10.0, 10.25}) {
            r.slot(0).down(1, 2000, 2000).slot(1).down(2, 2400, 2000).tool(0, 4).report(start);
            r.report(start + 0.04);
            r.slot(0).up().slot(1).up().tool(4, 0).report(start + 0.08);
        }
        cases.push_back({"more fingers than slots", twoSlots, r.events, {5}});
    }
    {
        // Lost events between the taps must not turn into a touch of their own.
        Recording r;
        fourFingerTap(r, 10.0, 1000, 1);
        r.slot(0).down(9, 100, 100).dropped().tool(0, 1).report(10.15);
        fourFingerTap(r, 10.25, 1030, 5);
        cases.push_back({"SYN_DROPPED between the taps", fiveSlots, r.events, {7}});
    }

    for (const Case& c : cases)
        EXPECT_EQ(doubleTapFirings(c.geometry, c.events), c.firings) << c.name;
}
