// SPDX-License-Identifier: MIT
#include "core/push_queue.h"

#include <iterator>
#include <utility>

namespace thrumlet::server {

// Shares delivery slots out among codes: admit() starts a delivery, queues it or refuses it, and
// finished() frees a slot that startWaiting() hands to the codes in turns_, front first. A code
// stands in turns_ at most once, marked by inTurn, and only while it has a delivery waiting; after
// a start it rejoins at the back. waiting_ and inFlight_ are sums over codes_ and must change
// together with the per-code counts. A started delivery needs one finished() with the same code,
// or its slot stays taken. Apart from this, failed() and backedOff() keep a bounded table of
// endpoints to leave alone.
PushQueue::Admission PushQueue::admit(const std::string& code, Start start) {
    CodeState& state = codes_[code];
    if (state.waiting.empty() && state.inFlight < limits_.inFlightPerCode &&
        inFlight_ < limits_.inFlight) {
        ++state.inFlight;
        ++inFlight_;
        // The counts are raised first because the delivery may end inside start(); finished() may
        // then erase the entry, so state must not be used afterwards.
        start();
        return Admission::started;
    }
    if (state.waiting.size() >= limits_.waitingPerCode || waiting_ >= limits_.waiting) {
        // codes_[code] above may have just made an empty entry, which a refusal must not leave
        // behind.
        forgetIfIdle(code);
        return Admission::refused;
    }
    state.waiting.push_back(std::move(start));
    ++waiting_;
    // A code at its full share gets no turn yet; finished() queues it once a slot of its own is
    // free.
    if (!state.inTurn && state.inFlight < limits_.inFlightPerCode) {
        state.inTurn = true;
        turns_.push_back(code);
    }
    return Admission::waiting;
}

void PushQueue::finished(const std::string& code) {
    const auto found = codes_.find(code);
    // A surplus call is ignored, since the unsigned counts would wrap below zero.
    if (found == codes_.end() || found->second.inFlight == 0)
        return;
    CodeState& state = found->second;
    --state.inFlight;
    --inFlight_;
    if (!state.waiting.empty() && !state.inTurn) {
        state.inTurn = true;
        turns_.push_back(code);
    }
    forgetIfIdle(code);
    startWaiting();
}

std::size_t PushQueue::dropWaiting() {
    const std::size_t dropped = waiting_;
    turns_.clear();
    for (auto entry = codes_.begin(); entry != codes_.end();) {
        entry->second.waiting.clear();
        entry->second.inTurn = false;
        // Codes with deliveries in flight keep their entry, so that the later finished() calls
        // still find their count.
        entry = entry->second.inFlight == 0 ? codes_.erase(entry) : std::next(entry);
    }
    waiting_ = 0;
    return dropped;
}

void PushQueue::startWaiting() {
    while (inFlight_ < limits_.inFlight && !turns_.empty()) {
        const std::string code = std::move(turns_.front());
        turns_.pop_front();
        CodeState& state = codes_.at(code);
        state.inTurn = false;
        Start start = std::move(state.waiting.front());
        state.waiting.pop_front();
        --waiting_;
        ++state.inFlight;
        ++inFlight_;
        if (!state.waiting.empty() && state.inFlight < limits_.inFlightPerCode) {
            state.inTurn = true;
            turns_.push_back(code);
        }
        // Last: a delivery that ends at once comes back through finished().
        start();
    }
}

void PushQueue::forgetIfIdle(const std::string& code) {
    const auto found = codes_.find(code);
    if (found != codes_.end() && found->second.inFlight == 0 && found->second.waiting.empty() &&
        !found->second.inTurn)
        codes_.erase(found);
}

void PushQueue::failed(const std::string& endpoint, Clock::time_point now) {
    // Expired entries are swept only when the table is full.
    if (backedOff_.size() >= limits_.backedOffEndpoints)
        std::erase_if(backedOff_, [now](const auto& entry) { return entry.second <= now; });
    if (backedOff_.size() < limits_.backedOffEndpoints)
        backedOff_[endpoint] = now + limits_.backOff;
}

bool PushQueue::backedOff(const std::string& endpoint, Clock::time_point now) {
    const auto found = backedOff_.find(endpoint);
    if (found == backedOff_.end())
        return false;
    if (found->second > now)
        return true;
    backedOff_.erase(found);
    return false;
}

} // namespace thrumlet::server
