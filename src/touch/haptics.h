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
#include <thread>
#include <vector>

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

// Thumps through the speakers: how a computer that cannot tap makes a heartbeat felt, and
// what stands in for a tap the actuator could not produce.
class SoundFeedback {
public:
    virtual ~SoundFeedback() = default;
    // One thump at each offset (seconds from now, rising). Any thread; returns at once.
    virtual void playThumps(std::vector<double> offsets) = 0;
    // Whether a sound server takes the thumps now. Any thread.
    virtual bool available() const = 0;
    // `changed` runs on any thread whenever `available` changes. Set once, before use.
    virtual void watchAvailability(std::function<void()> changed) = 0;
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
    std::unique_ptr<SoundFeedback> sound;
};

// Time as the haptics worker sees it, in seconds on a monotonic clock. Set both members or
// neither; empty means the real steady clock, whose sleeps end early when the Haptics goes away.
struct HapticsClock {
    std::function<double()> now;
    std::function<void(double until)> sleepUntil;
};

// Makes patterns felt: on the actuator when there is one, otherwise as thumps through the
// speakers. Patterns play one after another on a single worker thread.
class Haptics {
public:
    static constexpr double strongThreshold = 0.85;

    Haptics(HapticsParts parts, TouchInput::PostToMain postToMain, HapticsClock clock = {});
    ~Haptics();
    Haptics(const Haptics&) = delete;
    Haptics& operator=(const Haptics&) = delete;

    // How a heartbeat is felt here. Main thread; follows the sound server coming and going.
    QString level() const;
    // Whether anything would be felt now. Main thread.
    bool canBeFelt() const;
    // Main thread; called after `level` may have changed.
    std::function<void()> onLevelChanged;

    bool hasTrackpad() const { return hasTrackpad_; }
    bool hasActuator() const { return actuator_ != nullptr; }
    bool touchMonitoring() const { return touch_ != nullptr; }

    // Any thread; returns at once.
    void play(const Pattern& pattern);

    // From touch frames; false without touch monitoring.
    bool fingerOnPad() const;

    static int actuationID(double strength);

private:
    void run();
    void playNow(const Pattern& pattern);
    void pulse(double strength);
    double now() const;
    // False when the worker is stopping.
    bool sleepUntil(double until);

    bool hasTrackpad_;
    std::unique_ptr<Actuator> actuator_;
    std::shared_ptr<TouchInput> touch_;
    std::unique_ptr<TouchMonitor> touchMonitor_;
    std::unique_ptr<SoundFeedback> sound_;
    TouchInput::PostToMain postToMain_;
    // Posted level changes find the Haptics through this, or nothing once it is gone.
    std::shared_ptr<Haptics*> self_;
    HapticsClock clock_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pattern> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace thrumlet
