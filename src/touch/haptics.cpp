// SPDX-License-Identifier: MIT
#include "touch/haptics.h"

#include "touch/thump_schedule.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace thrumlet {
namespace {

using Seconds = std::chrono::duration<double>;

} // namespace

// Plays queued patterns on one worker thread, through the actuator if there is one and otherwise
// as sound. `play` only appends to the queue; `run` takes patterns out in order and `playNow`
// times them. `mutex_` guards the queue and `stopping_`, and `wake_` signals changes to both. The
// thread starts last in the constructor because it uses the members set up before it, and
// availability changes reach `onLevelChanged` through the posted callback.
Haptics::Haptics(HapticsParts parts, TouchInput::PostToMain postToMain, HapticsClock clock)
    : hasTrackpad_(parts.hasTrackpad), sound_(std::move(parts.sound)),
      postToMain_(std::move(postToMain)), self_(std::make_shared<Haptics*>(this)),
      clock_(std::move(clock)) {
    // Without a trackpad there is nothing to actuate or to read, whatever was found.
    if (hasTrackpad_) {
        actuator_ = std::move(parts.actuator);
        touch_ = std::move(parts.touch);
        touchMonitor_ = std::move(parts.touchMonitor);
    }
    if (!touch_)
        touchMonitor_.reset();
    if (sound_) {
        sound_->watchAvailability([post = postToMain_, self = std::weak_ptr(self_)] {
            post([self] {
                const auto live = self.lock();
                if (live && (*live)->onLevelChanged)
                    (*live)->onLevelChanged();
            });
        });
    }
    worker_ = std::thread([this] { run(); });
}

// Drops patterns not yet started, wakes the worker out of its wait and joins it while the members
// it uses still exist.
Haptics::~Haptics() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

QString Haptics::level() const {
    if (actuator_)
        return u"Force feedback"_s;
    return sound_ && sound_->available() ? u"Sound"_s : u"None (no sound)"_s;
}

bool Haptics::canBeFelt() const {
    return actuator_ || (sound_ && sound_->available());
}

void Haptics::play(const Pattern& pattern) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(pattern);
    }
    wake_.notify_all();
}

bool Haptics::fingerOnPad() const {
    return touch_ && touch_->fingers() > 0;
}

int Haptics::actuationID(double strength) {
    // Written so that NaN lands on the light tap.
    return strength >= strongThreshold ? Actuator::strongTap : Actuator::lightTap;
}

void Haptics::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        Pattern next = std::move(queue_.front());
        queue_.pop_front();
        // Released during playback so that `play` can go on queueing, and because `sleepUntil`
        // locks the same mutex, which is not recursive.
        lock.unlock();
        playNow(next);
        lock.lock();
    }
}

void Haptics::playNow(const Pattern& pattern) {
    const double start = now();
    if (!actuator_) {
        // The sound server keeps the timing to the sample; the worker only waits the pattern
        // out, so that the next one starts after it.
        const std::vector<double> bursts = burstTimes(pattern);
        // `back` below needs at least one burst. A single event at 0 has bursts at 0, 0.025 and
        // 0.05, so it sounds once and holds the worker for 0.05 s.
        if (bursts.empty())
            return;
        if (sound_)
            sound_->playThumps(thumpTimes(bursts));
        sleepUntil(start + bursts.back());
        return;
    }
    for (const PatternEvent& event : pattern.events) {
        // An event whose time has already passed, because the previous pulse ran into it, plays at
        // once.
        if (!sleepUntil(start + event.t))
            return;
        pulse(event.strength);
    }
}

void Haptics::pulse(double strength) {
    const int id = actuationID(strength);
    // The bursts of one tap are one thump when the sound has to stand in.
    bool soundedOnce = false;
    for (int b = 0; b < burstsPerPulse; ++b) {
        // Counted from the end of the previous actuation, so a slow actuator stretches the pulse
        // instead of squeezing its bursts together.
        if (b > 0 && !sleepUntil(now() + burstGap))
            return;
        if (!actuator_->actuate(id) && !soundedOnce && sound_) {
            sound_->playThumps({0.0});
            soundedOnce = true;
        }
    }
}

double Haptics::now() const {
    if (clock_.now)
        return clock_.now();
    return Seconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// With an injected clock the sleep runs its full length and stopping is noticed only afterwards.
bool Haptics::sleepUntil(double until) {
    if (clock_.sleepUntil) {
        clock_.sleepUntil(until);
        std::lock_guard lock(mutex_);
        return !stopping_;
    }
    const auto deadline = std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(until)));
    std::unique_lock lock(mutex_);
    // The predicate looks at `stopping_` alone, so the notification from `play` does not cut a
    // sleep short.
    return !wake_.wait_until(lock, deadline, [this] { return stopping_; });
}

} // namespace thrumlet
