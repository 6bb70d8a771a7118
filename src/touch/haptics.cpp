// SPDX-License-Identifier: MIT
#include "touch/haptics.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace thrumlet {
namespace {

using Seconds = std::chrono::duration<double>;

QString levelText(bool hasTrackpad, bool hasActuator) {
    if (!hasTrackpad)
        return u"None (no trackpad)"_s;
    return hasActuator ? u"Full \u2705"_s : u"Basic"_s;
}

} // namespace

Haptics::Haptics(HapticsParts parts, TouchInput::PostToMain postToMain, HapticsClock clock)
    : hasTrackpad_(parts.hasTrackpad), fallback_(std::move(parts.fallback)),
      pointer_(std::move(parts.pointer)), postToMain_(std::move(postToMain)),
      clock_(std::move(clock)) {
    // Without a trackpad there is nothing to actuate or to read, whatever was found.
    if (hasTrackpad_) {
        actuator_ = std::move(parts.actuator);
        touch_ = std::move(parts.touch);
        touchMonitor_ = std::move(parts.touchMonitor);
    }
    if (!touch_)
        touchMonitor_.reset();
    level_ = levelText(hasTrackpad_, actuator_ != nullptr);
    worker_ = std::thread([this] { run(); });
}

Haptics::~Haptics() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

void Haptics::play(const Pattern& pattern) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(pattern);
    }
    wake_.notify_all();
}

bool Haptics::fingerOnPad() const {
    if (touch_)
        return touch_->fingers() > 0;
    if (!pointer_)
        return false;
    const std::optional<double> since = pointer_->secondsSincePointerMoved();
    return since && *since < pointerRestWindow;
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
        lock.unlock();
        playNow(next);
        lock.lock();
    }
}

void Haptics::playNow(const Pattern& pattern) {
    const double start = now();
    for (const PatternEvent& event : pattern.events) {
        if (!sleepUntil(start + event.t))
            return;
        pulse(event.strength);
    }
}

void Haptics::pulse(double strength) {
    const int id = actuationID(strength);
    burst(id);
    if (!sleepUntil(now() + burstGap))
        return;
    burst(id);
    if (!sleepUntil(now() + burstGap))
        return;
    burst(id);
}

void Haptics::burst(int id) {
    if (actuator_ && actuator_->actuate(id))
        return;
    if (!fallback_)
        return;
    postToMain_([fallback = std::weak_ptr(fallback_)] {
        if (const auto live = fallback.lock())
            live->perform();
    });
}

double Haptics::now() const {
    if (clock_.now)
        return clock_.now();
    return Seconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool Haptics::sleepUntil(double until) {
    if (clock_.sleepUntil) {
        clock_.sleepUntil(until);
        std::lock_guard lock(mutex_);
        return !stopping_;
    }
    const auto deadline = std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(until)));
    std::unique_lock lock(mutex_);
    return !wake_.wait_until(lock, deadline, [this] { return stopping_; });
}

} // namespace thrumlet
