// SPDX-License-Identifier: MIT
#include "model/hot_key_actions.h"
#include "platform/linux/hot_keys_linux.h"
#include "platform/linux/key_positions.h"

#include <QSocketNotifier>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <map>
#include <set>
#include <vector>

namespace thrumlet {

namespace {

// Set while grabbing: a key another client holds answers BadAccess; that key is skipped.
bool grabRefused = false;
// Xlib's default handler ends the process on such an error; this one just notes it and lets the
// grabbing go on.
int noteGrabError(Display*, XErrorEvent*) {
    grabRefused = true;
    return 0;
}

// The modifier bit a key is bound to, or 0 when the keyboard lacks the key or it modifies nothing.
// The map is eight rows of max_keypermod keycodes, one row per modifier: Num Lock in row 4 gives 1
// << 4 = 16, which is Mod2Mask. Unused slots hold 0, hence the check for keycode 0.
unsigned int modifierMaskOf(Display* display, KeySym keysym) {
    const KeyCode keycode = XKeysymToKeycode(display, keysym);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned int mask = 0;
    if (map && keycode != 0) {
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (map->modifiermap[modifier * map->max_keypermod + k] == keycode)
                    mask = 1u << modifier;
    }
    if (map)
        XFreeModifiermap(map);
    return mask;
}

// Global hot keys as passive grabs on the root window, over a display connection this object owns.
// The socket notifier brings key events to dispatchPending, which turns a keycode into the id
// given at registration and passes that to actions_.
class X11HotKeys final : public HotKeys {
public:
    explicit X11HotKeys(Display* display)
        : display_(display), notifier_(ConnectionNumber(display), QSocketNotifier::Read) {
        // Held keys then repeat as presses only, so one press is one action.
        XkbSetDetectableAutoRepeat(display_, True, nullptr);
        QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_,
                         [this] { dispatchPending(); });
    }
    ~X11HotKeys() override { XCloseDisplay(display_); }
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    void registerHotKeys(const std::vector<HotKey>& keys) override {
        actions_.store(keys);
        const Window root = DefaultRootWindow(display_);
        // 0 without a Num Lock modifier; the list below then repeats two combinations, and
        // grabbing one again from the same client does no harm.
        const unsigned int numLock = modifierMaskOf(display_, XK_Num_Lock);
        // Alt is Mod1 on every default keymap, but a custom one may put it elsewhere.
        const unsigned int alt = modifierMaskOf(display_, XK_Alt_L);
        modifiers_ = ControlMask | (alt != 0 ? alt : Mod1Mask);
        // Lock keys change the modifier state, so each combination is grabbed on its own.
        const unsigned int locks[] = {0, LockMask, numLock, LockMask | numLock};

        // The handler is process-wide, so it is put back once the last key's errors have been
        // collected.
        XErrorHandler previous = XSetErrorHandler(noteGrabError);
        std::vector<std::uint32_t> held;
        std::uint32_t id = 0;
        for (const HotKey& key : keys) {
            // Counted before any skip, so an id is the key's place in the list from 1: if the
            // second of three is skipped, 1 and 3 are held.
            ++id;
            const std::optional<char> character = ansiKeyCharacter(key.keyCode);
            if (!character)
                continue;
            // Keysyms of Latin-1 characters equal their character codes. Keycode 0 means the
            // current layout has no such key.
            const KeyCode keycode = XKeysymToKeycode(
                display_, static_cast<KeySym>(static_cast<unsigned char>(*character)));
            if (keycode == 0)
                continue;
            grabRefused = false;
            for (const unsigned int lock : locks)
                XGrabKey(display_, keycode, modifiers_ | lock, root, False, GrabModeAsync,
                         GrabModeAsync);
            // Grab requests are buffered and have no reply. Only after this round trip has every
            // refusal arrived, so the flag speaks for this key alone.
            XSync(display_, False);
            if (grabRefused) {
                // Whatever combinations did go through would fire for a key we do not offer.
                for (const unsigned int lock : locks)
                    XUngrabKey(display_, keycode, modifiers_ | lock, root);
                // Brings in errors from the ungrabbing now, before the next key resets the flag.
                XSync(display_, False);
                continue;
            }
            ids_[keycode] = id;
            held.push_back(id);
        }
        XSetErrorHandler(previous);
        reportRegistered(held);
        // The round trips above may have read key events into Xlib's queue already; the socket
        // would then stay quiet and the notifier would not fire for them.
        dispatchPending();
    }

private:
    void dispatchPending() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == KeyRelease) {
                held_.erase(event.xkey.keycode);
                continue;
            }
            // Inserting fails for a keycode that is already down, which drops the repeats of a
            // held key until its release.
            if (event.type != KeyPress || !held_.insert(event.xkey.keycode).second)
                continue;
            const auto found = ids_.find(event.xkey.keycode);
            // Extra bits such as Caps Lock are let through: Control (4) and Mod1 (8) make 12, and
            // a state of 14 with Caps Lock still masks to 12.
            if (found != ids_.end() && (event.xkey.state & modifiers_) == modifiers_)
                actions_.dispatch(found->second);
        }
    }

    Display* display_;
    QSocketNotifier notifier_;
    HotKeyActions actions_;
    std::map<unsigned int, std::uint32_t> ids_;
    std::set<unsigned int> held_;
    unsigned int modifiers_ = ControlMask | Mod1Mask;
};

} // namespace

// Null when no X display can be opened; otherwise the returned object owns the connection and
// closes it.
std::unique_ptr<HotKeys> x11HotKeys() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    return std::make_unique<X11HotKeys>(display);
}

} // namespace thrumlet
