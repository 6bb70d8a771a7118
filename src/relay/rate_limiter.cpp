// SPDX-License-Identifier: MIT
#include "relay/rate_limiter.h"

#include <algorithm>
#include <utility>

namespace thrumlet {

// Forgets times more than 60 seconds old, then allows and records the event if fewer than `limit`
// remain.
bool RateLimiter::allow(double now) {
    std::erase_if(times, [now](double t) { return now - t > window; });
    if (std::cmp_less(times.size(), std::max<std::int64_t>(limit, 0))) {
        times.push_back(now);
        return true;
    }
    return false;
}

} // namespace thrumlet
