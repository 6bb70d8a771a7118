// SPDX-License-Identifier: MIT
#pragma once
// The topic bus of a cluster: each topic with local members is subscribed to its Redis
// channel; broadcasts and presence changes are published there, and each node's presence
// entries live in the topic's Redis hash under the node's identity, valid while the node
// renews its lease. Nodes sweep the entries of nodes whose lease ran out.
#include "core/hub.h"
#include "core/redis_url.h"
#include "core/topic_bus.h"

#include <chrono>
#include <memory>
#include <string>

namespace thrumlet::server {

struct ClusterTimings {
    std::chrono::milliseconds lease{5000};        // a silent node counts as dead after this
    std::chrono::milliseconds renewEvery{1000};   // lease renewal, and the check that Redis answers
    std::chrono::milliseconds sweepEvery{1000};   // search for nodes whose lease ran out
    std::chrono::milliseconds replyTimeout{3000}; // Redis silent this long: reconnect
    std::chrono::milliseconds firstRetry{100};    // reconnect back-off, doubled up to
    std::chrono::milliseconds lastRetry{2000};
};

class RedisTopicBus : public TopicBus {
public:
    RedisTopicBus(RedisAddress address, ClusterTimings timings = {});
    ~RedisTopicBus() override;
    RedisTopicBus(const RedisTopicBus&) = delete;
    RedisTopicBus& operator=(const RedisTopicBus&) = delete;

    // Connects (and keeps reconnecting) on a thread of its own, reporting into hub.
    void start(Hub& hub);
    // Withdraws this node from Redis and ends the thread; the hub is not called afterwards.
    void stop();
    const std::string& node() const;

    void open(const std::string& topic) override;
    void close(const std::string& topic) override;
    void broadcast(const std::string& topic, const BroadcastContent& content) override;
    void presence(const std::string& topic, std::uint64_t member, const std::string& key,
                  const nlohmann::json& meta) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace thrumlet::server
