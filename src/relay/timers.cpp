// SPDX-License-Identifier: MIT
#include "relay/timers.h"

#include <QTimer>
#include <map>
#include <vector>

namespace thrumlet {

namespace {

// The ticks of one interval on one timer, so that relays started apart still wake the thread
// together.
class SharedTicks : public std::enable_shared_from_this<SharedTicks> {
public:
    explicit SharedTicks(std::chrono::milliseconds interval) {
        timer_.setInterval(interval);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tickAll(); });
    }

    // Only an idle timer is started, since starting a running one would restart its interval for
    // the ticks already waiting. With an interval of 1000 ms, a tick added 700 ms into a round
    // first runs after 300 ms.
    int add(std::function<void()> tick) {
        ticks_.emplace(nextId_, std::move(tick));
        if (!timer_.isActive())
            timer_.start();
        // Ids only count up, so an id that tickAll() noted before a removal cannot name a tick
        // added later.
        return nextId_++;
    }

    void remove(int id) {
        ticks_.erase(id);
        if (ticks_.empty())
            timer_.stop();
    }

private:
    // A tick may add or remove ticks, its own too.
    void tickAll() {
        // A tick may destroy the last SharedTick, and with it the last lasting reference to this
        // object; this one keeps the loop's members alive until the pass ends.
        const std::shared_ptr<SharedTicks> keep = shared_from_this();
        // The pass walks a copy of the ids because ticks may change the map. One removed meanwhile
        // is no longer found and is skipped; one added waits for the next timeout.
        std::vector<int> ids;
        for (const auto& entry : ticks_)
            ids.push_back(entry.first);
        for (const int id : ids)
            if (const auto found = ticks_.find(id); found != ticks_.end()) {
                // Copied, since a tick that removes itself erases the map's function while it is
                // still running.
                const std::function<void()> tick = found->second;
                tick();
            }
    }

    QTimer timer_;
    std::map<int, std::function<void()>> ticks_;
    int nextId_ = 0;
};

class SharedTick final : public Timers::Repeating {
public:
    SharedTick(std::shared_ptr<SharedTicks> ticks, std::function<void()> tick)
        : ticks_(std::move(ticks)), id_(ticks_->add(std::move(tick))) {}
    ~SharedTick() override { ticks_->remove(id_); }
    SharedTick(const SharedTick&) = delete;
    SharedTick& operator=(const SharedTick&) = delete;

private:
    // Must stay declared before id_, whose initialiser calls add() through it.
    std::shared_ptr<SharedTicks> ticks_;
    int id_;
};

class EventLoopTimers final : public Timers {
public:
    std::unique_ptr<Repeating> repeat(std::chrono::milliseconds interval,
                                      std::function<void()> tick) override {
        // A new interval gets an empty weak pointer here, which locks to null just as an expired
        // one does, so both cases make a fresh timer.
        std::shared_ptr<SharedTicks> ticks = byInterval_[interval].lock();
        if (!ticks) {
            ticks = std::make_shared<SharedTicks>(interval);
            byInterval_[interval] = ticks;
        }
        return std::make_unique<SharedTick>(std::move(ticks), std::move(tick));
    }
    void after(std::chrono::milliseconds delay, std::function<void()> action) override {
        QTimer::singleShot(delay, std::move(action));
    }

private:
    // Weak, so that the SharedTick handles alone keep a timer alive, even after this object is
    // gone.
    std::map<std::chrono::milliseconds, std::weak_ptr<SharedTicks>> byInterval_;
};

} // namespace

std::shared_ptr<Timers> eventLoopTimers() {
    return std::make_shared<EventLoopTimers>();
}

} // namespace thrumlet
