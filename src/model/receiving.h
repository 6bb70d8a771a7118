// SPDX-License-Identifier: MIT
#pragma once

#include "records/pattern.h"
#include "relay/mailbox.h"
#include "relay/rate_limiter.h"

#include <QString>
#include <vector>

namespace thrumlet {

struct ReceivedHeartbeat {
    Pattern pattern;
    QString from;
};

// The heartbeats of one delivered batch that get through: each thump asks the limiter in
// order (unknown patterns use up capacity too), then unknown patterns are dropped.
std::vector<ReceivedHeartbeat> acceptThumps(const std::vector<Thump>& thumps, RateLimiter& limiter,
                                            double now);

// How many received patterns of one batch wait to be felt: the last ones, at most this many.
inline constexpr std::size_t feltPerBatch = 3;

} // namespace thrumlet
