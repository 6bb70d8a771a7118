// SPDX-License-Identifier: MIT
#pragma once

#include "records/pattern.h"

#include <optional>
#include <vector>

namespace thrumlet {

// Turns taps, as a person makes them, into a rhythm the rhythm code carries exactly: times
// count from the first tap, and the recording ends at the code's limits or after a pause.
// Times are seconds on any steady clock.
class RhythmRecorder {
public:
    // Closer taps are one: a bounce or a double click. It is also what the speakers need to
    // sound each tap on its own, so every tap kept is heard where it was made.
    static constexpr double shortestGap = 0.1;
    // Once a rhythm has begun, this long without a tap ends it.
    static constexpr double endingPause = 2.0;

    // False when the tap was not taken: too soon after the last one, or the recording is over.
    bool tap(double at);
    // Full, past the longest rhythm, or paused out at `now`. Never before the first tap.
    bool overAt(double now) const;
    // When the recording ends by itself unless a tap comes first; nothing before the first tap.
    std::optional<double> endsAt() const;
    int count() const { return static_cast<int>(taps_.size()); }
    // The taps so far as a rhythm with its code; nothing before the first tap.
    std::optional<Pattern> rhythm() const;

private:
    std::vector<double> taps_;
};

} // namespace thrumlet
