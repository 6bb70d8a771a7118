// SPDX-License-Identifier: MIT
#include "records/rhythm_recorder.h"

#include <algorithm>

namespace thrumlet {

// Collects tap times and turns them into offsets from the first tap. overAt and endsAt express the
// same three limits, one as a test and one as a moment, so a change to one has to be made in the
// other.
bool RhythmRecorder::tap(double at) {
    // The gap counts from the last tap kept: after 5.0, a tap at 5.06 is refused and one at 5.12
    // is taken.
    if (overAt(at) || (!taps_.empty() && at - taps_.back() < shortestGap))
        return false;
    taps_.push_back(at);
    return true;
}

bool RhythmRecorder::overAt(double now) const {
    if (taps_.empty())
        return false;
    return count() >= Pattern::rhythmBeats || now - taps_.front() >= Pattern::rhythmLength ||
           now - taps_.back() >= endingPause;
}

std::optional<double> RhythmRecorder::endsAt() const {
    if (taps_.empty())
        return std::nullopt;
    if (count() >= Pattern::rhythmBeats)
        return taps_.back();
    // Taps at 10.0 and 11.0 end at 13.0, the smaller of 14.0 and 13.0.
    return std::min(taps_.front() + Pattern::rhythmLength, taps_.back() + endingPause);
}

std::optional<Pattern> RhythmRecorder::rhythm() const {
    std::vector<PatternEvent> events;
    for (const double at : taps_)
        events.push_back({at - taps_.front(), 1.0});
    return Pattern::rhythm(events);
}

} // namespace thrumlet
