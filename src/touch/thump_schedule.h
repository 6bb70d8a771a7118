// SPDX-License-Identifier: MIT
#pragma once

#include "records/pattern.h"

#include <vector>

namespace thrumlet {

// A felt tap is three bursts this far apart; every burst waits for the previous one.
inline constexpr double burstGap = 0.025;
inline constexpr int burstsPerPulse = 3;
// Bursts closer than this to the last sounded one make no sound of their own, so a tap is
// one thump rather than three.
inline constexpr double thumpMergeWindow = 0.1;

// When each burst of a pattern happens, in seconds from the start of playback: a pulse starts
// at its event's time or, when the previous pulse is still running, right after it.
std::vector<double> burstTimes(const Pattern& pattern);

// The bursts that sound: the first, and each one at least `thumpMergeWindow` after the last
// that sounded.
std::vector<double> thumpTimes(const std::vector<double>& bursts);

} // namespace thrumlet
