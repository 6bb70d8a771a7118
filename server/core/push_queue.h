// SPDX-License-Identifier: MIT
#pragma once
// Which push deliveries run now and which wait. Every code has a share of its own of the
// slots in flight and of the waiting room, and codes take turns at a free slot, so endpoints
// that never answer hold up only the code that registered them. Failed endpoints are left
// alone for a while. Not thread-safe: one thread runs the deliveries.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>

namespace thrumlet::server {

struct PushQueueLimits {
    std::size_t inFlight = 256;
    std::size_t inFlightPerCode = 4;
    std::size_t waiting = 4096;
    std::size_t waitingPerCode = 64;
    std::chrono::seconds backOff{60};
    std::size_t backedOffEndpoints = 4096;
};

class PushQueue {
public:
    using Start = std::function<void()>;
    using Clock = std::chrono::steady_clock;
    enum class Admission { started, waiting, refused };

    explicit PushQueue(PushQueueLimits limits = {}) : limits_(limits) {}

    // Starts the delivery at once, keeps it for later, or refuses it (its code's or the
    // whole waiting room is full). start may end the delivery before it returns.
    Admission admit(const std::string& code, Start start);
    // A delivery of code has ended; its slot goes to the next code in turn.
    void finished(const std::string& code);

    // Forgets every delivery that waits; returns how many there were.
    std::size_t dropWaiting();

    // An endpoint whose delivery failed is not tried again for a while.
    void failed(const std::string& endpoint, Clock::time_point now = Clock::now());
    bool backedOff(const std::string& endpoint, Clock::time_point now = Clock::now());

    std::size_t inFlight() const { return inFlight_; }
    std::size_t waiting() const { return waiting_; }

private:
    struct CodeState {
        std::size_t inFlight = 0;
        std::deque<Start> waiting;
        bool inTurn = false; // in turns_
    };
    void startWaiting();
    void forgetIfIdle(const std::string& code);

    PushQueueLimits limits_;
    std::unordered_map<std::string, CodeState> codes_;
    // Codes with a delivery waiting and a slot of their share free, in the order they get one.
    std::deque<std::string> turns_;
    std::size_t inFlight_ = 0;
    std::size_t waiting_ = 0;
    std::unordered_map<std::string, Clock::time_point> backedOff_; // endpoint: until when
};

} // namespace thrumlet::server
