// SPDX-License-Identifier: MIT
#include "store/store_health.h"

#include "base/log.h"

#include <string>

namespace thrumlet::server {

// Counts a failure and restarts the quiet period, but logs only the one that begins an episode: of
// three failures in a row, the first gives its cause and the count stands at 3 for the recovery
// line.
void StoreHealth::failed(std::string_view cause, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    ++failures_;
    lastFailure_ = now;
    if (failing_)
        return;
    failing_ = true;
    // One line, whatever the cause holds.
    std::string line(cause);
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    logError("the mailbox store is failing (", line,
             "); calls are answered 503 until it works again");
}

void StoreHealth::succeeded(Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    // The wait runs from the latest failure, not the first: a success 1.5 s after it changes
    // nothing.
    if (!failing_ || now - lastFailure_ < quietBeforeRecovery)
        return;
    logInfo("the mailbox store works again; ", failures_, failures_ == 1 ? " call" : " calls",
            " failed meanwhile");
    failing_ = false;
    failures_ = 0;
}

} // namespace thrumlet::server
