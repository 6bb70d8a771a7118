// SPDX-License-Identifier: MIT
#pragma once
#include "core/lane.h"
#include "core/wire.h"

#include <atomic>
#include <memory>
#include <string>

namespace thrumlet::server {

struct Frame {
    std::shared_ptr<const std::string> bytes;
    bool binary = false;
};

// One websocket as the channels see it. send() may be called from any thread and must keep
// the order of calls.
class Subscriber {
public:
    explicit Subscriber(ProtocolVersion version) : version_(version) {}
    virtual ~Subscriber() = default;
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    virtual void send(Frame frame) = 0;
    // The I/O thread that owns this socket, if it has one. Fan-out hands each lane all its
    // members' frames in one piece and calls sendOnLane() there, which queues without posting.
    virtual Lane* lane() { return nullptr; }
    virtual void sendOnLane(Frame frame) { send(std::move(frame)); }

    // Closes the connection after what was sent so far, telling the client to try again
    // later: for a refusal that passes with time, which the client's reconnect then retries.
    virtual void closeToRetryLater(const std::string& /*reason*/) {}

    ProtocolVersion version() const { return version_; }
    // Set once the client has sent a binary broadcast: it reads them too. Other vsn 2.0.0
    // clients (the plain Phoenix one) only know the JSON form.
    bool readsBinaryBroadcasts() const { return binaryBroadcasts_.load(); }
    void markReadsBinaryBroadcasts() { binaryBroadcasts_.store(true); }

private:
    ProtocolVersion version_;
    std::atomic<bool> binaryBroadcasts_{false};
};

} // namespace thrumlet::server
