// SPDX-License-Identifier: MIT
#include "x11_rival_client.h"

#include <X11/Xlib.h>

namespace thrumlet::testing {

namespace {
// Takes Control+Alt with one key on an X connection of its own. The X server drops a client's
// grabs when it disconnects, so closing the connection in the destructor frees the key, and
// copying is ruled out because it would close twice.
class X11RivalGrab final : public RivalGrab {
public:
    explicit X11RivalGrab(Display* display) : display_(display) {}
    ~X11RivalGrab() override { XCloseDisplay(display_); }
    X11RivalGrab(const X11RivalGrab&) = delete;
    X11RivalGrab& operator=(const X11RivalGrab&) = delete;

private:
    Display* display_;
};
} // namespace

std::unique_ptr<RivalGrab> grabControlAlt(const QByteArray& display, char key) {
    Display* connection = XOpenDisplay(display.constData());
    if (!connection)
        return nullptr;
    // Latin-1 key syms equal their character codes. The step through unsigned char keeps codes
    // above 127 from turning negative.
    const KeyCode keycode =
        XKeysymToKeycode(connection, static_cast<KeySym>(static_cast<unsigned char>(key)));
    XGrabKey(connection, keycode, ControlMask | Mod1Mask, DefaultRootWindow(connection), False,
             GrabModeAsync, GrabModeAsync);
    // Waits until the server has handled the grab, so the key is taken before the caller goes on.
    XSync(connection, False);
    return std::make_unique<X11RivalGrab>(connection);
}

} // namespace thrumlet::testing
