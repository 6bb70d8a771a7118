// SPDX-License-Identifier: MIT
#include "platform/linux/x11_pointer_activity.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <algorithm>

namespace thrumlet {

// Estimates how long ago the pointer last moved by polling, without receiving any events. Each
// query compares the current position with the remembered one, stamps a difference with the
// present time, and then raises the age to the server's idle time where that is larger. The
// remembered position and stamp change inside const methods, so calls depend on the ones before
// them. Without the screen saver extension the age rests on the comparisons alone.
std::unique_ptr<X11PointerActivity> X11PointerActivity::open() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    int event = 0;
    int error = 0;
    const bool hasIdleTime = XScreenSaverQueryExtension(display, &event, &error) != 0;
    return std::unique_ptr<X11PointerActivity>(new X11PointerActivity(display, hasIdleTime));
}

X11PointerActivity::X11PointerActivity(Display* display, bool hasIdleTime)
    : display_(display), hasIdleTime_(hasIdleTime) {
    // A starting point to compare with, so the place where the pointer already is does not count
    // as movement.
    lastPosition_ = pointerPosition();
}

X11PointerActivity::~X11PointerActivity() {
    XCloseDisplay(display_);
}

std::optional<X11PointerActivity::Position> X11PointerActivity::pointerPosition() const {
    Window root = 0;
    Window child = 0;
    Position onRoot;
    Position window;
    unsigned mask = 0;
    // Fails when the pointer is on another screen than this root window's.
    if (!XQueryPointer(display_, XDefaultRootWindow(display_), &root, &child, &onRoot.x, &onRoot.y,
                       &window.x, &window.y, &mask))
        return std::nullopt;
    return onRoot;
}

std::optional<double> X11PointerActivity::idleSeconds() const {
    if (!hasIdleTime_)
        return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info)
        return std::nullopt;
    std::optional<double> seconds;
    // The server reports milliseconds: 2500 becomes 2.5.
    if (XScreenSaverQueryInfo(display_, XDefaultRootWindow(display_), info))
        seconds = static_cast<double>(info->idle) / 1000.0;
    XFree(info);
    return seconds;
}

std::optional<double> X11PointerActivity::secondsSincePointerMoved() const {
    const Clock::time_point now = Clock::now();
    const std::optional<Position> position = pointerPosition();
    if (position && lastPosition_ && *position != *lastPosition_)
        lastMotion_ = now;
    // A failed query keeps the old position, so a move made meanwhile is still noticed next time.
    if (position)
        lastPosition_ = position;
    if (!lastMotion_)
        return std::nullopt;
    // A move noticed just now gives 0; if the last input was 90 s ago, the answer becomes 90.
    double seconds = std::chrono::duration<double>(now - *lastMotion_).count();
    // A change is only noticed when asked, possibly long after it happened; the time since the
    // last input of any kind says how recent it can at most have been.
    if (const std::optional<double> idle = idleSeconds())
        seconds = std::max(seconds, *idle);
    return seconds;
}

} // namespace thrumlet
