// SPDX-License-Identifier: MIT
// Clicks at a point of the X display and prints the milliseconds until a top-level window with
// the given title and width shows the red heart: from a click on the tray icon to a painted
// menu window, as the user sees it.
//   thrumlet-first-paint X Y TITLE WIDTH [timeout-ms]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A window may go away between listing and reading it.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

Window findWindow(Display* display, const char* title, int width) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable || attributes.width != width)
            continue;
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, title) == 0)
                found = children[i];
            XFree(name);
        }
    }
    XFree(children);
    return found;
}

// The heart button is the only large red area of the window.
bool showsTheHeart(Display* display, Window window, int width) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image)
        return false;
    int red = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const unsigned r = (pixel >> 16) & 0xff;
            const unsigned g = (pixel >> 8) & 0xff;
            const unsigned b = pixel & 0xff;
            red += r > 170 && g < 110 && b < 140;
        }
    XDestroyImage(image);
    return red > 400;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s X Y TITLE WIDTH [timeout-ms]\n", argv[0]);
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    const char* title = argv[3];
    const int width = std::atoi(argv[4]);
    const auto timeout = std::chrono::milliseconds(argc > 5 ? std::atoi(argv[5]) : 5000);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    XTestFakeMotionEvent(display, -1, x, y, 0);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    const Clock::time_point clicked = Clock::now();
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
    while (Clock::now() - clicked < timeout) {
        if (const Window window = findWindow(display, title, width);
            window && showsTheHeart(display, window, width)) {
            const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - clicked);
            std::printf("%.0f\n", elapsed.count());
            XCloseDisplay(display);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::fprintf(stderr, "no painted window \"%s\" %d wide within %lld ms\n", title, width,
                 static_cast<long long>(timeout.count()));
    XCloseDisplay(display);
    return 1;
}
