// SPDX-License-Identifier: MIT
#pragma once

#include "records/pattern.h"
#include "relay/mailbox.h"
#include "relay/rate_limiter.h"

#include <QString>
#include <optional>
#include <vector>

namespace thrumlet {

struct ReceivedHeartbeat {
    Pattern pattern;
    QString from;
    // The mailbox row it came in, when the mailbox told.
    std::optional<qint64> id = std::nullopt;
};

// The heartbeats of one delivered batch that get through: each thump asks the limiter in
// order (unknown patterns use up capacity too), then unknown patterns are dropped.
std::vector<ReceivedHeartbeat> acceptThumps(const std::vector<Thump>& thumps, RateLimiter& limiter,
                                            double now);

// How many received patterns of one batch wait to be felt: the last ones, at most this many.
inline constexpr std::size_t feltPerBatch = 3;

// Input within this many seconds means someone is at the computer to feel a heartbeat.
inline constexpr double feelingInputWindow = 0.5;

// Whether a queued heartbeat can be felt now: a finger on the touchpad where touch frames
// tell, otherwise input within the window by the desktop's idle time (unknown is not ready).
bool readyToFeel(bool touchMonitoring, bool fingerOnPad, std::optional<double> idleSeconds);

} // namespace thrumlet
