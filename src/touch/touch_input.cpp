// SPDX-License-Identifier: MIT
#include "touch/touch_input.h"

namespace thrumlet {
namespace {

// Passes contact frames to the double tap detector and publishes the finger count for other
// threads. The detector is touched only in `onContacts`, so it needs no lock as long as one thread
// feeds it; a recognised tap crosses over through `postToMain_`.
constexpr double centroidMin = -0.1;
constexpr double centroidMax = 1.1;

bool inRange(double v) {
    // NaN fails both comparisons and so counts as out of range.
    return v >= centroidMin && v <= centroidMax;
}

} // namespace

std::optional<TouchPoint> contactCentroid(std::span<const TouchPoint> positions) {
    if (positions.empty())
        return std::nullopt;
    double x = 0;
    double y = 0;
    for (const TouchPoint& p : positions) {
        x += p.x;
        y += p.y;
    }
    const auto n = static_cast<double>(positions.size());
    const TouchPoint c{x / n, y / n};
    if (!inRange(c.x) || !inRange(c.y))
        return std::nullopt;
    return c;
}

TouchInput::TouchInput(PostToMain postToMain)
    : postToMain_(std::move(postToMain)),
      onFourFingerDoubleTap_(std::make_shared<std::function<void()>>()) {}

void TouchInput::onContacts(int fingers, std::span<const TouchPoint> positions, double time) {
    const std::optional<TouchPoint> centroid =
        fingers > 0 ? contactCentroid(positions) : std::nullopt;
    if (detector_.frame(fingers, time, centroid)) {
        // The weak pointer turns a tap still waiting when the TouchInput is destroyed into a
        // no-op.
        postToMain_([action = std::weak_ptr(onFourFingerDoubleTap_)] {
            if (const auto current = action.lock(); current && *current)
                (*current)();
        });
    }
    // Relaxed is enough, since no other data is read on the strength of this count.
    fingers_.store(fingers, std::memory_order_relaxed);
}

void TouchInput::setOnFourFingerDoubleTap(std::function<void()> action) {
    *onFourFingerDoubleTap_ = std::move(action);
}

} // namespace thrumlet
