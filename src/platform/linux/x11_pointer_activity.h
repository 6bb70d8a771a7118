// SPDX-License-Identifier: MIT
#pragma once

#include "touch/haptics.h"

#include <chrono>
#include <memory>

using Display = struct _XDisplay;

namespace thrumlet {

// Pointer movement under X11 (and XWayland), on a connection of its own: the pointer position
// is compared between calls, and the server's input idle time bounds when a change happened.
class X11PointerActivity : public PointerActivity {
public:
    // Null without an X display.
    static std::unique_ptr<X11PointerActivity> open();
    ~X11PointerActivity() override;
    X11PointerActivity(const X11PointerActivity&) = delete;
    X11PointerActivity& operator=(const X11PointerActivity&) = delete;

    // Main thread only. Absent until the pointer has been seen to move since opening.
    std::optional<double> secondsSincePointerMoved() const override;

private:
    using Clock = std::chrono::steady_clock;
    struct Position {
        int x = 0;
        int y = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };

    X11PointerActivity(Display* display, bool hasIdleTime);
    std::optional<Position> pointerPosition() const;
    std::optional<double> idleSeconds() const;

    Display* display_;
    bool hasIdleTime_;
    mutable std::optional<Position> lastPosition_;
    mutable std::optional<Clock::time_point> lastMotion_;
};

} // namespace thrumlet
