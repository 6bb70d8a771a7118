// SPDX-License-Identifier: MIT
#pragma once

#include "records/pattern.h"
#include "touch/touch_input.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace thrumlet {

// The touchpad's own tap producer. Called on the haptics worker thread.
class Actuator {
public:
    static constexpr int lightTap = 4;
    static constexpr int strongTap = 6;

    virtual ~Actuator() = default;
    // True when the tap was produced.
    virtual bool actuate(int actuationID) = 0;
};

// What stands in for a tap the actuator could not produce. Called on the main thread.
class FallbackFeedback {
public:
    virtual ~FallbackFeedback() = default;
    virtual void perform() = 0;
};

// Recent pointer movement, for guessing that a finger rests on the pad without touch frames.
class PointerActivity {
public:
    virtual ~PointerActivity() = default;
    // Absent when the platform cannot tell.
    virtual std::optional<double> secondsSincePointerMoved() const = 0;
};

// A running source of contact frames feeding a TouchInput; destroying it stops the source.
class TouchMonitor {
public:
    virtual ~TouchMonitor() = default;
};

struct HapticsParts {
    bool hasTrackpad = false;
    std::unique_ptr<Actuator> actuator;
    // Non-null when touch monitoring runs.
    std::shared_ptr<TouchInput> touch;
    std::unique_ptr<TouchMonitor> touchMonitor;
    std::unique_ptr<FallbackFeedback> fallback;
    std::unique_ptr<PointerActivity> pointer;
};

// Time as the haptics worker sees it, in seconds on a monotonic clock. Set both members or
// neither; empty means the real steady clock, whose sleeps end early when the Haptics goes away.
struct HapticsClock {
    std::function<double()> now;
    std::function<void(double until)> sleepUntil;
};

// Makes patterns felt: on the actuator when there is one, otherwise through the fallback.
// Patterns play one after another on a single worker thread.
class Haptics {
public:
    static constexpr double burstGap = 0.025;
    static constexpr double strongThreshold = 0.85;
    static constexpr double pointerRestWindow = 0.5;

    Haptics(HapticsParts parts, TouchInput::PostToMain postToMain, HapticsClock clock = {});
    ~Haptics();
    Haptics(const Haptics&) = delete;
    Haptics& operator=(const Haptics&) = delete;

    const QString& level() const { return level_; }
    bool hasTrackpad() const { return hasTrackpad_; }
    bool touchMonitoring() const { return touch_ != nullptr; }

    // Any thread; returns at once.
    void play(const Pattern& pattern);

    bool fingerOnPad() const;

    static int actuationID(double strength);

private:
    void run();
    void playNow(const Pattern& pattern);
    void pulse(double strength);
    void burst(int actuationID);
    double now() const;
    // False when the worker is stopping.
    bool sleepUntil(double until);

    bool hasTrackpad_;
    QString level_;
    std::unique_ptr<Actuator> actuator_;
    std::shared_ptr<TouchInput> touch_;
    std::unique_ptr<TouchMonitor> touchMonitor_;
    std::shared_ptr<FallbackFeedback> fallback_;
    std::unique_ptr<PointerActivity> pointer_;
    TouchInput::PostToMain postToMain_;
    HapticsClock clock_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pattern> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace thrumlet
