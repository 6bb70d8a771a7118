// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

namespace thrumlet {

// A position in normalised touchpad coordinates (0 to 1 on each axis).
struct TouchPoint {
    double x = 0;
    double y = 0;
};

// Recognises a quick double tap with exactly four fingers, fed one contact frame at a time.
struct FourFingerDoubleTap {
    int prev = 0;
    int maxN = 0;
    double down = 0;
    bool moved = false;
    std::optional<TouchPoint> startC;
    std::optional<double> lastTapEnd;
    std::optional<TouchPoint> lastTapC;
    double cooldownUntil = 0;

    // True exactly when this frame completes a double tap.
    bool frame(int fingers, double time, std::optional<TouchPoint> centroid);
};

} // namespace thrumlet
