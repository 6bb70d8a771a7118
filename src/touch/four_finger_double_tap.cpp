// SPDX-License-Identifier: MIT
#include "touch/four_finger_double_tap.h"

#include <cmath>

namespace thrumlet {
namespace {

// Finds two short four-finger taps in a row from finger counts, times in seconds and an optional
// centroid. A touch lasts from the first nonzero count to the next zero, and is judged only on
// that lift. For example, touches from 10.00 to 10.12 and from 10.30 to 10.42 leave a gap of 0.18,
// so the second lift returns true and blocks further taps until 11.92.
constexpr double maxMovement = 0.03;
constexpr double maxTapDuration = 0.25;
constexpr double minGap = 0.05;
constexpr double maxGap = 0.4;
constexpr double maxTapDistance = 0.15;
constexpr double cooldown = 1.5;

double distance(TouchPoint a, TouchPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

bool FourFingerDoubleTap::frame(int fingers, double time, std::optional<TouchPoint> centroid) {
    if (fingers > 0 && prev == 0) {
        down = time;
        maxN = 0;
        startC.reset();
        moved = false;
    }
    if (fingers > maxN)
        maxN = fingers;

    if (fingers != 0) {
        // Movement counts only between four-finger frames, as the centroid jumps when fingers land
        // or lift one by one.
        if (fingers == 4 && centroid) {
            if (!startC)
                startC = centroid;
            else if (distance(*startC, *centroid) > maxMovement)
                moved = true;
        }
        prev = fingers;
        return false;
    }

    if (prev <= 0) {
        prev = 0;
        return false;
    }
    prev = 0;

    const bool qualifies =
        maxN == 4 && !moved && time - down < maxTapDuration && time >= cooldownUntil;
    if (!qualifies) {
        lastTapEnd.reset();
        return false;
    }
    if (lastTapEnd) {
        const double gap = down - *lastTapEnd;
        const bool closeEnough =
            !lastTapC || !startC || distance(*lastTapC, *startC) < maxTapDistance;
        if (gap >= minGap && gap <= maxGap && closeEnough) {
            lastTapEnd.reset();
            cooldownUntil = time + cooldown;
            return true;
        }
    }
    // A tap that does not complete a pair becomes the first of a possible new one.
    lastTapEnd = time;
    lastTapC = startC;
    return false;
}

} // namespace thrumlet
