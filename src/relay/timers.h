// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace thrumlet {

// The relay's sense of time: a repeating tick and a delayed call on the main loop.
class Timers {
public:
    // Stops its tick when destroyed.
    class Repeating {
    public:
        virtual ~Repeating() = default;
    };

    virtual ~Timers() = default;
    // The first tick comes at most one interval from now.
    virtual std::unique_ptr<Repeating> repeat(std::chrono::milliseconds interval,
                                              std::function<void()> tick) = 0;
    // Runs `action` once, `delay` from now.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> action) = 0;
};

// Timers of the Qt event loop of the calling thread. Repeating ticks of the same interval
// share one timer: a tick added later first comes with the others, sooner than one interval.
std::shared_ptr<Timers> eventLoopTimers();

} // namespace thrumlet
