// SPDX-License-Identifier: MIT
#pragma once
// What the hub tells the other nodes of a cluster. Calls come from I/O threads with the
// topic's lock held, so their order per topic is the order of the changes; an
// implementation only queues them and never calls back into the hub from inside a call.
#include "core/broadcast_content.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace thrumlet::server {

class TopicBus {
public:
    virtual ~TopicBus() = default;

    // The topic gained its first local member. The bus answers later, through
    // Hub::replaceRemotePresence or Hub::releaseJoins, once it knows the other nodes' presence.
    virtual void open(const std::string& topic) = 0;
    // The topic lost its last local member.
    virtual void close(const std::string& topic) = 0;
    // A broadcast of a local member, already delivered to the local members.
    virtual void broadcast(const std::string& topic, const BroadcastContent& content) = 0;
    // A local member's presence (meta with its phx_ref) or, with a null meta, its absence.
    virtual void presence(const std::string& topic, std::uint64_t member, const std::string& key,
                          const nlohmann::json& meta) = 0;
};

} // namespace thrumlet::server
