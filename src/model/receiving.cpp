// SPDX-License-Identifier: MIT
#include "model/receiving.h"

namespace thrumlet {

// Decides which thumps of a batch count and whether one can be felt now. The limiter is asked
// about the whole batch at a single moment, before any pattern is looked up, and the accepted ones
// keep their order.
std::vector<ReceivedHeartbeat> acceptThumps(const std::vector<Thump>& thumps, RateLimiter& limiter,
                                            double now) {
    std::vector<const Thump*> allowed;
    for (const Thump& thump : thumps)
        if (limiter.allow(now))
            allowed.push_back(&thump);
    std::vector<ReceivedHeartbeat> accepted;
    for (const Thump* thump : allowed)
        if (std::optional<Pattern> pattern = Pattern::find(thump->pattern))
            accepted.push_back({std::move(*pattern), thump->from, thump->id});
    return accepted;
}

bool readyToFeel(bool touchMonitoring, bool fingerOnPad, std::optional<double> idleSeconds) {
    // Where touch frames exist they decide alone; the idle time is then ignored.
    if (touchMonitoring)
        return fingerOnPad;
    return idleSeconds && *idleSeconds < feelingInputWindow;
}

} // namespace thrumlet
