// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace thrumlet {

// Lets at most `limit` events through in any sliding 60-second window. The caller supplies
// the clock, in seconds.
struct RateLimiter {
    static constexpr double window = 60.0;

    std::int64_t limit = 10;
    // Times of the allowed events still inside the window, oldest first.
    std::vector<double> times;

    RateLimiter() = default;
    explicit RateLimiter(std::int64_t maxEvents) : limit(maxEvents) {}

    // True when the event may go ahead; it is then counted. Refusals are not counted.
    bool allow(double now);
};

} // namespace thrumlet
