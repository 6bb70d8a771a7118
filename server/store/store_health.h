// SPDX-License-Identifier: MIT
#pragma once
// Whether the mailbox store is failing, told to the log once per episode: the first failure
// with its cause, then the recovery with how many calls failed meanwhile. A full disk or a
// lost database would otherwise write a line per call, as often as clients care to call.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string_view>

namespace thrumlet::server {

class StoreHealth {
public:
    using Clock = std::chrono::steady_clock;
    // Reads may go on working while writes fail (a full disk), so a store counts as working
    // again only once it has failed nothing for this long.
    static constexpr auto quietBeforeRecovery = std::chrono::seconds(2);

    void failed(std::string_view cause, Clock::time_point now = Clock::now());
    void succeeded(Clock::time_point now = Clock::now());

private:
    std::mutex mutex_;
    bool failing_ = false;
    std::size_t failures_ = 0;
    Clock::time_point lastFailure_;
};

} // namespace thrumlet::server
