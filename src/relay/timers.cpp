// SPDX-License-Identifier: MIT
#include "relay/timers.h"

#include <QTimer>

namespace thrumlet {

namespace {

class RepeatingQTimer final : public Timers::Repeating {
public:
    RepeatingQTimer(std::chrono::milliseconds interval, std::function<void()> tick) {
        timer_.setInterval(interval);
        QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
        timer_.start();
    }

private:
    QTimer timer_;
};

class EventLoopTimers final : public Timers {
public:
    std::unique_ptr<Repeating> repeat(std::chrono::milliseconds interval,
                                      std::function<void()> tick) override {
        return std::make_unique<RepeatingQTimer>(interval, std::move(tick));
    }
    void after(std::chrono::milliseconds delay, std::function<void()> action) override {
        QTimer::singleShot(delay, std::move(action));
    }
};

} // namespace

std::shared_ptr<Timers> eventLoopTimers() {
    return std::make_shared<EventLoopTimers>();
}

} // namespace thrumlet
