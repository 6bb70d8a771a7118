// SPDX-License-Identifier: MIT
#pragma once
// A channel member whose every frame must read back as a frame of its version.
#include "core/subscriber.h"
#include "core/wire.h"
#include "fuzz_check.h"

namespace thrumlet::fuzz {

class CheckingSubscriber final : public server::Subscriber {
public:
    using Subscriber::Subscriber;
    void send(server::Frame frame) override {
        if (frame.binary) {
            expect(server::decodeUserBroadcast(*frame.bytes).has_value(),
                   "a sent binary frame decodes");
            return;
        }
        // Not the depth-bounded parser: a reply may nest the client's value a level deeper.
        const auto sent = nlohmann::json::parse(*frame.bytes, nullptr, false);
        expect(version() == server::ProtocolVersion::v1 ? sent.is_object() : sent.is_array(),
               "a sent text frame is JSON of its version");
    }
};

} // namespace thrumlet::fuzz
