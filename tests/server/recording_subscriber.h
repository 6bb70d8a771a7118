// SPDX-License-Identifier: MIT
#pragma once
#include "core/subscriber.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace thrumlet::server {

// A subscriber that keeps what it was sent, decoded back to JSON where it was text.
class RecordingSubscriber : public Subscriber {
public:
    explicit RecordingSubscriber(ProtocolVersion version = ProtocolVersion::v1)
        : Subscriber(version) {}

    void send(Frame frame) override {
        const std::lock_guard lock(mutex_);
        frames_.push_back(std::move(frame));
    }

    std::vector<Frame> takeFrames() {
        const std::lock_guard lock(mutex_);
        return std::exchange(frames_, {});
    }

    // Text frames as JSON; binary frames are left out.
    std::vector<nlohmann::json> takeMessages() {
        std::vector<nlohmann::json> messages;
        for (const Frame& frame : takeFrames())
            if (!frame.binary)
                messages.push_back(nlohmann::json::parse(*frame.bytes));
        return messages;
    }

private:
    std::mutex mutex_;
    std::vector<Frame> frames_;
};

} // namespace thrumlet::server
