// SPDX-License-Identifier: MIT
#include "platform/linux/idle_time_linux.h"

#include <QSocketNotifier>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/sync.h>
#include <cstring>
#include <optional>

namespace thrumlet {

namespace {

// The X server's idle-time counter, for an alarm at the next input; none without the SYNC
// extension.
std::optional<XSyncCounter> idleTimeCounter(Display* display, int& syncEventBase) {
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XSyncQueryExtension(display, &syncEventBase, &errorBase) ||
        !XSyncInitialize(display, &major, &minor))
        return std::nullopt;
    int count = 0;
    XSyncSystemCounter* counters = XSyncListSystemCounters(display, &count);
    std::optional<XSyncCounter> found;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(counters[i].name, "IDLETIME") == 0)
            found = counters[i].counter;
    // Only the list is freed. The counter found is a plain id, so it stays usable afterwards.
    if (counters)
        XSyncFreeSystemCounterList(counters);
    return found;
}

// A connection of its own, so it works whatever the Qt platform plugin is. The next input is
// an alarm on the server's idle-time counter: it fires when the counter drops, which only
// input makes it do.
class X11IdleTime final : public IdleTime {
public:
    // Takes over the display. syncEventBase_ has to be declared before counter_: its zero
    // initializer then runs first, and idleTimeCounter writes the real base over it. In the other
    // order the base would be reset to 0 and alarms would not be recognized.
    explicit X11IdleTime(Display* display)
        : display_(display), info_(XScreenSaverAllocInfo()),
          counter_(idleTimeCounter(display, syncEventBase_)),
          notifier_(ConnectionNumber(display), QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, &notifier_,
                         [this] { readEvents(); });
    }
    ~X11IdleTime() override {
        // Destroying the alarm is a request on the connection, so it comes before the close.
        if (alarm_)
            XSyncDestroyAlarm(display_, alarm_);
        XFree(info_);
        XCloseDisplay(display_);
    }
    // A copy would close the same connection a second time.
    X11IdleTime(const X11IdleTime&) = delete;
    X11IdleTime& operator=(const X11IdleTime&) = delete;

    std::optional<double> secondsSinceLastInput() override {
        if (!info_ || !XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_))
            return std::nullopt;
        // The server counts in milliseconds: 2500 becomes 2.5.
        const double seconds = static_cast<double>(info_->idle) / 1000.0;
        // An alarm may have come in with the answer.
        readEvents();
        return seconds;
    }

    bool reportsInput() override { return counter_.has_value(); }

    // Holds one callback at a time: a new one replaces the old, and it is called at most once.
    void watchNextInput(std::function<void()> input) override {
        if (!counter_)
            return;
        onInput_ = std::move(input);
        XSyncValue idle;
        if (!XSyncQueryCounter(display_, *counter_, &idle))
            return;
        // The threshold is one below the present idle time. At 5000 ms it is 4999, so the rising
        // counter does not meet it, and a fall to 4999 or lower does.
        XSyncValue one;
        XSyncIntToValue(&one, 1);
        XSyncValue below;
        Bool overflow = False;
        XSyncValueSubtract(&below, idle, one, &overflow);
        XSyncAlarmAttributes alarm{};
        alarm.trigger.counter = *counter_;
        alarm.trigger.value_type = XSyncAbsolute;
        alarm.trigger.test_type = XSyncNegativeComparison;
        alarm.trigger.wait_value = below;
        // Zero delta: the alarm turns itself off once it has fired.
        XSyncIntToValue(&alarm.delta, 0);
        // The server takes over just the attributes named in this mask, so each field filled in
        // above needs its flag here.
        const unsigned long fields =
            XSyncCACounter | XSyncCAValueType | XSyncCATestType | XSyncCAValue | XSyncCADelta;
        // One alarm serves all watches: the first creates it, later ones give it a new threshold.
        if (alarm_)
            XSyncChangeAlarm(display_, alarm_, fields, &alarm);
        else
            alarm_ = XSyncCreateAlarm(display_, fields, &alarm);
        // Sends the buffered request now rather than along with some later call.
        XFlush(display_);
        readEvents();
    }

private:
    // Xlib may take events off the socket while it waits for a reply, and then the notifier has
    // nothing left to wake for. That is why this also runs after requests and not only from the
    // notifier.
    void readEvents() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            // The server assigns extension event numbers at run time, hence the base. Other events
            // are taken off the queue and ignored.
            if (event.type != syncEventBase_ + XSyncAlarmNotify ||
                reinterpret_cast<const XSyncAlarmNotifyEvent&>(event).alarm != alarm_ || !onInput_)
                continue;
            // Moved out before the call, so the callback may itself call watchNextInput without
            // its new function being cleared afterwards.
            const std::function<void()> input = std::move(onInput_);
            // A moved-from std::function is in an unspecified state, and the test above relies on
            // it being empty.
            onInput_ = nullptr;
            input();
        }
    }

    Display* display_;
    XScreenSaverInfo* info_;
    int syncEventBase_ = 0;
    std::optional<XSyncCounter> counter_;
    // 0 until the first watch creates one.
    XSyncAlarm alarm_ = 0;
    std::function<void()> onInput_;
    QSocketNotifier notifier_;
};

} // namespace

// Closes the display itself when the screen saver extension is missing; otherwise the returned
// object owns it. A missing SYNC extension is no failure: idle times still work, and reportsInput
// is false.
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
