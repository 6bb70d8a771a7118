// SPDX-License-Identifier: MIT
#include "platform/linux/idle_time_linux.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace thrumlet {

namespace {

// A connection of its own, so it works whatever the Qt platform plugin is.
class X11IdleTime final : public IdleTime {
public:
    explicit X11IdleTime(Display* display) : display_(display), info_(XScreenSaverAllocInfo()) {}
    ~X11IdleTime() override {
        XFree(info_);
        XCloseDisplay(display_);
    }
    X11IdleTime(const X11IdleTime&) = delete;
    X11IdleTime& operator=(const X11IdleTime&) = delete;

    std::optional<double> secondsSinceLastInput() override {
        if (!info_ || !XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_))
            return std::nullopt;
        return static_cast<double>(info_->idle) / 1000.0;
    }

private:
    Display* display_;
    XScreenSaverInfo* info_;
};

} // namespace

std::unique_ptr<IdleTime> x11IdleTime() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11IdleTime>(display);
}

} // namespace thrumlet
