// SPDX-License-Identifier: MIT
#include "touch/four_finger_double_tap.h"

#include <gtest/gtest.h>
#include <vector>

using namespace thrumlet;

namespace {

// (fingers, time, centroid x or negative for none); y is 0.5 throughout.
struct Frame {
    int fingers;
    double time;
    double x;
};
using Frames = std::vector<Frame>;

// The two-finger frame at the start stands for fingers that land one after another; four are down
// from 10.02 and the lift is at 10.10. Gaps to a second tap are counted from that lift.
const Frames tapA{{2, 10.00, 0.5}, {4, 10.02, 0.5}, {4, 10.08, 0.5}, {0, 10.10, -1}};
// Lands 0.15 s after tapA's lift and 0.01 away from it, so the pair meets the limits on gap and
// distance.
const Frames tapB{{4, 10.25, 0.51}, {4, 10.30, 0.51}, {0, 10.33, -1}};

Frames join(std::initializer_list<Frames> parts) {
    Frames all;
    for (const Frames& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Frames shifted(Frames frames, double by) {
    for (Frame& f : frames)
        f.time += by;
    return frames;
}

Frames withoutCentroids(Frames frames) {
    for (Frame& f : frames)
        f.x = -1;
    return frames;
}

// Indexes of the frames on which the recogniser fired.
std::vector<std::size_t> firings(const Frames& frames) {
    // A new detector for each call keeps one sequence's taps and cooldown out of the next.
    FourFingerDoubleTap detector;
    std::vector<std::size_t> fired;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        std::optional<TouchPoint> c;
        // A negative x leaves c empty, which is how a lift frame reaches the detector: zero
        // fingers and no position.
        if (f.x >= 0)
            c = TouchPoint{f.x, 0.5};
        if (detector.frame(f.fingers, f.time, c))
            fired.push_back(i);
    }
    return fired;
}

} // namespace

TEST(FourFingerDoubleTap, FiresOnTheLiftOfTheSecondTap) {
    const Frames frames = join({tapA, tapB});
    // The braces make a one-element vector holding the last index, not a vector of that many
    // zeros.
    EXPECT_EQ(firings(frames), std::vector<std::size_t>{frames.size() - 1});
    // With no centroids there is nothing to measure movement or distance by, and the double tap
    // must still fire.
    EXPECT_EQ(firings(withoutCentroids(frames)).size(), 1u);
}

TEST(FourFingerDoubleTap, SecondTapsThatDoNotCount) {
    struct Case {
        const char* why;
        Frames second;
    };
    // Each second tap breaks a rule that tapB keeps. The gaps run from tapA's lift at 10.10:
    // landing at 10.60 gives 0.5 s, landing at 10.12 gives 0.02 s.
    const Case cases[] = {
        {"moved 0.1", {{4, 10.25, 0.5}, {4, 10.30, 0.6}, {0, 10.33, -1}}},
        {"lasted 0.35 s", {{4, 10.25, 0.5}, {0, 10.60, -1}}},
        {"five fingers", {{5, 10.25, 0.5}, {0, 10.33, -1}}},
        {"three fingers", {{3, 10.25, 0.5}, {0, 10.33, -1}}},
        {"gap 0.5 s", {{4, 10.60, 0.5}, {0, 10.68, -1}}},
        {"gap under 0.05 s", {{4, 10.12, 0.5}, {0, 10.2, -1}}},
        {"0.4 away from the first", {{4, 10.25, 0.9}, {0, 10.33, -1}}},
        {"a one-finger touch in between", join({{{1, 10.15, 0.5}, {0, 10.18, -1}}, tapB})},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(firings(join({tapA, c.second})).empty()) << c.why;
}

TEST(FourFingerDoubleTap, GapBoundsAreInclusive) {
    // A lift at exactly 1.0 makes the gaps below 0.05, 0.4 and 0.41. In doubles 1.05 - 1.0 comes
    // out a hair above 0.05 and 1.4 - 1.0 a hair below 0.4, so rounding does not push either
    // boundary case outside.
    const Frames first{{4, 0.9, 0.5}, {0, 1.0, -1}};
    EXPECT_EQ(firings(join({first, {{4, 1.05, 0.5}, {0, 1.1, -1}}})).size(), 1u);
    EXPECT_EQ(firings(join({first, {{4, 1.4, 0.5}, {0, 1.45, -1}}})).size(), 1u);
    EXPECT_EQ(firings(join({first, {{4, 1.41, 0.5}, {0, 1.45, -1}}})).size(), 0u);
}

TEST(FourFingerDoubleTap, CooldownAfterFiring) {
    // The first pair fires at 10.33 and the shifted pair ends at 10.83, only 0.5 s later, so it
    // stays quiet. Shifted by 2.0 it ends at 12.33 and fires again.
    const Frames twice = join({tapA, tapB, shifted(tapA, 0.5), shifted(tapB, 0.5)});
    EXPECT_EQ(firings(twice).size(), 1u);
    const Frames later = join({tapA, tapB, shifted(tapA, 2.0), shifted(tapB, 2.0)});
    EXPECT_EQ(firings(later).size(), 2u);
}

TEST(FourFingerDoubleTap, ALateTapBecomesTheNewFirstTap) {
    // B's gap to A is too long, but a quick third tap pairs with B
    const Frames frames = join({tapA, shifted(tapB, 0.5), shifted(tapB, 0.8)});
    // The middle tap lands at 10.75, 0.65 s after A's lift, and lifts at 10.83. The third lands at
    // 11.05, a gap of 0.22 s, so only the last frame fires.
    EXPECT_EQ(firings(frames), std::vector<std::size_t>{frames.size() - 1});
}
