// SPDX-License-Identifier: MIT
#include "touch/thump_schedule.h"

#include <algorithm>

namespace thrumlet {

namespace {

// Sums of the 25 ms steps land a hair below the window in floating point.
constexpr double tolerance = 1e-9;

} // namespace

std::vector<double> burstTimes(const Pattern& pattern) {
    std::vector<double> bursts;
    double free = 0;
    for (const PatternEvent& event : pattern.events) {
        const double start = std::max(event.t, free);
        for (int b = 0; b < burstsPerPulse; ++b)
            bursts.push_back(start + b * burstGap);
        free = bursts.back();
    }
    return bursts;
}

std::vector<double> thumpTimes(const std::vector<double>& bursts) {
    std::vector<double> thumps;
    for (const double burst : bursts)
        if (thumps.empty() || burst - thumps.back() >= thumpMergeWindow - tolerance)
            thumps.push_back(burst);
    return thumps;
}

} // namespace thrumlet
