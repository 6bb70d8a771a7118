// SPDX-License-Identifier: MIT
#include "views/rhythm_taking.h"

#include <cmath>

namespace thrumlet {

// Times taps against one clock and turns them into a rhythm code. A start resets the recorder;
// each tap it accepts leads to finishIfOver, which either publishes the code or arms the
// single-shot timer. The timeout runs the same check again, so a rhythm ends by its last tap or by
// silence along one path.
RhythmTaking::RhythmTaking(QObject* parent) : QObject(parent) {
    clock_.start();
    ending_.setSingleShot(true);
    ending_.setTimerType(Qt::PreciseTimer);
    connect(&ending_, &QTimer::timeout, this, &RhythmTaking::finishIfOver);
}

QVariantList RhythmTaking::beats() const {
    QVariantList list;
    if (const std::optional<Pattern> rhythm = recorder_.rhythm())
        for (const PatternEvent& event : rhythm->events)
            list.append(event.t / Pattern::rhythmLength);
    return list;
}

void RhythmTaking::start() {
    ending_.stop();
    recorder_ = {};
    code_.clear();
    taking_ = true;
    emit changed();
}

void RhythmTaking::tap() {
    // A tap the recorder refuses emits nothing and leaves a running timer at its deadline.
    if (!taking_ || !recorder_.tap(now()))
        return;
    emit changed();
    finishIfOver();
}

void RhythmTaking::cancel() {
    ending_.stop();
    recorder_ = {};
    code_.clear();
    taking_ = false;
    emit changed();
}

double RhythmTaking::now() const {
    return static_cast<double>(clock_.nsecsElapsed()) / 1e9;
}

void RhythmTaking::finishIfOver() {
    if (!taking_)
        return;
    // Read once, so that the check and the delay share one instant: an end 0.25 s away gives
    // ceil(250) + 1 = 251 ms.
    const double at = now();
    if (!recorder_.overAt(at)) {
        // A millisecond past the end, so that the check finds it over.
        if (const std::optional<double> end = recorder_.endsAt())
            ending_.start(static_cast<int>(std::ceil((*end - at) * 1000)) + 1);
        return;
    }
    // Cleared before the signals, so a tap made from a slot returns at once.
    taking_ = false;
    code_ = recorder_.rhythm()->id;
    emit changed();
    emit finished(code_);
}

} // namespace thrumlet
