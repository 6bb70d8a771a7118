// SPDX-License-Identifier: MIT
#include "relay/rate_limiter.h"

#include <gtest/gtest.h>

using namespace thrumlet;

// Runs sequences of timed calls through RateLimiter, which allows a call while fewer than the
// limit were allowed in the last 60 seconds. Times are plain seconds handed in by the caller, so
// no clock is involved.
TEST(RateLimiter, SlidingWindow) {
    struct Call {
        double at;
        bool allowed;
    };
    struct Case {
        const char* name;
        std::int64_t limit;
        std::vector<Call> calls;
    };
    const double t = 1000.0;
    std::vector<Call> tenAtT(10, Call{t, true});
    // Puts further calls after ten at the same moment, which use up a limit of 10.
    auto then = [&](std::vector<Call> more) {
        std::vector<Call> calls = tenAtT;
        calls.insert(calls.end(), more.begin(), more.end());
        return calls;
    };
    // In the last case t and t + 30 fill the limit of 2. At t + 61 the first is 61 s old and makes
    // room, at t + 70 the second is only 40 s old, and at t + 91 it has gone too.
    const Case cases[] = {
        {"eleventh at once refused, allowed again 61 s later", 10,
         then({{t, false}, {t + 61, true}})},
        {"an entry exactly 60 s old still counts", 10, then({{t + 60, false}, {t + 60.001, true}})},
        {"refusals do not extend the window", 10,
         then({{t + 30, false}, {t + 30, false}, {t + 61, true}})},
        {"entries from the future stay", 1, {{t + 100, true}, {t, false}}},
        {"limit zero refuses everything", 0, {{t, false}, {t + 100, false}}},
        {"negative limit refuses everything", -1, {{t, false}}},
        {"window slides event by event",
         2,
         {{t, true},
          {t + 30, true},
          {t + 59, false},
          {t + 61, true},
          {t + 70, false},
          {t + 91, true}}},
    };
    for (const Case& c : cases) {
        RateLimiter limiter(c.limit);
        for (std::size_t i = 0; i < c.calls.size(); ++i)
            EXPECT_EQ(limiter.allow(c.calls[i].at), c.calls[i].allowed) << c.name << ", call " << i;
        // Only allowed calls may be stored. A negative limit is raised to 0 first, since cast to
        // size_t it would become huge and the check would hold for anything.
        EXPECT_LE(limiter.times.size(),
                  static_cast<std::size_t>(std::max<std::int64_t>(c.limit, 0)))
            << c.name;
    }
}

TEST(RateLimiter, DefaultsToTenPerMinute) {
    RateLimiter limiter;
    EXPECT_EQ(limiter.limit, 10);
    EXPECT_TRUE(limiter.times.empty());
}
