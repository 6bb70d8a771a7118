#include "platform/linux/x11_pointer_activity.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/scrnsaver.h>
#include <algorithm>
#include <array>

namespace thrumlet {
namespace {

bool selectRawMotion(Display* display, int& opcode) {
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
        return false;
    int major = 2;
    int minor = 0;
    if (XIQueryVersion(display, &major, &minor) != Success)
        return false;
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XISetMask(bits.data(), XI_RawMotion);
    XIEventMask mask{};
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = static_cast<int>(bits.size());
    mask.mask = bits.data();
    // Raw events are only ever delivered to the root window.
    if (XISelectEvents(display, XDefaultRootWindow(display), &mask, 1) != Success)
        return false;
    XFlush(display);
    return true;
}

bool hasScreenSaverInfo(Display* display) {
    int event = 0;
    int error = 0;
    return XScreenSaverQueryExtension(display, &event, &error) != 0;
}

} // namespace

std::unique_ptr<X11PointerActivity> X11PointerActivity::open() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    int opcode = 0;
    if (!selectRawMotion(display, opcode)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<X11PointerActivity>(
        new X11PointerActivity(display, opcode, hasScreenSaverInfo(display)));
}

X11PointerActivity::X11PointerActivity(Display* display, int xinputOpcode, bool hasIdleTime)
    : display_(display), xinputOpcode_(xinputOpcode), hasIdleTime_(hasIdleTime) {}

X11PointerActivity::~X11PointerActivity() {
    XCloseDisplay(display_);
}

bool X11PointerActivity::drainMotion() const {
    bool moved = false;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type == GenericEvent && cookie.extension == xinputOpcode_ &&
            cookie.evtype == XI_RawMotion)
            moved = true;
    }
    return moved;
}

std::optional<double> X11PointerActivity::secondsSincePointerMoved() const {
    const Clock::time_point now = Clock::now();
    if (drainMotion())
        lastMotion_ = now;
    if (!lastMotion_)
        return std::nullopt;
    double seconds = std::chrono::duration<double>(now - *lastMotion_).count();
    // Motion queued long ago is only seen when drained; the server's idle time (any input)
    // bounds how recent it can have been.
    if (hasIdleTime_) {
        if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
            if (XScreenSaverQueryInfo(display_, XDefaultRootWindow(display_), info))
                seconds = std::max(seconds, static_cast<double>(info->idle) / 1000.0);
            XFree(info);
        }
    }
    return seconds;
}

} // namespace thrumlet
