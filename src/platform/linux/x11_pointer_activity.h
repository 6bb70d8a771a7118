#pragma once

#include "touch/haptics.h"

#include <chrono>
#include <memory>

using Display = struct _XDisplay;

namespace thrumlet {

// Pointer movement seen through XInput2 raw motion on a connection of its own, drained
// whenever it is asked. Also works under XWayland for X clients' pointer.
class X11PointerActivity : public PointerActivity {
public:
    // Null without an X display or without XInput2.
    static std::unique_ptr<X11PointerActivity> open();
    ~X11PointerActivity() override;
    X11PointerActivity(const X11PointerActivity&) = delete;
    X11PointerActivity& operator=(const X11PointerActivity&) = delete;

    // Main thread only. Absent until motion has been seen since opening.
    std::optional<double> secondsSincePointerMoved() const override;

private:
    using Clock = std::chrono::steady_clock;
    X11PointerActivity(Display* display, int xinputOpcode, bool hasIdleTime);
    bool drainMotion() const;

    Display* display_;
    int xinputOpcode_;
    bool hasIdleTime_;
    mutable std::optional<Clock::time_point> lastMotion_;
};

} // namespace thrumlet
