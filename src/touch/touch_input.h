// SPDX-License-Identifier: MIT
#pragma once

#include "touch/four_finger_double_tap.h"

#include <atomic>
#include <functional>
#include <memory>
#include <span>

namespace thrumlet {

// The app's one gesture input: the touchpad reader thread feeds it contact frames; the main
// thread reads the finger count and receives recognised double taps.
class TouchInput {
public:
    using PostToMain = std::function<void(std::function<void()>)>;

    explicit TouchInput(PostToMain postToMain);

    // Reader thread. `fingers` may exceed the positions known (more fingers than slots).
    void onContacts(int fingers, std::span<const TouchPoint> positions, double time);

    // Finger count of the latest frame; any thread.
    int fingers() const { return fingers_.load(std::memory_order_relaxed); }

    // Main thread. Read when the posted tap runs, so a later replacement wins.
    void setOnFourFingerDoubleTap(std::function<void()> action);

private:
    PostToMain postToMain_;
    FourFingerDoubleTap detector_;
    std::atomic<int> fingers_{0};
    std::shared_ptr<std::function<void()>> onFourFingerDoubleTap_;
};

// Average of the positions; absent without positions or outside -0.1...1.1 on either axis.
std::optional<TouchPoint> contactCentroid(std::span<const TouchPoint> positions);

} // namespace thrumlet
