// SPDX-License-Identifier: MIT
#pragma once
// What one websocket does with its frames: joins, leaves, heartbeats, broadcasts and
// presence. Not thread-safe: its session calls it from one strand.
#include "core/hub.h"
#include "core/subscriber.h"
#include "core/wire.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace thrumlet::server {

class ChannelSocket {
public:
    static constexpr std::size_t maxTopics = 100;

    // The socket keeps its subscriber weakly (the subscriber usually owns it); allowJoin is
    // asked before each join (the per-address join limit).
    ChannelSocket(Hub& hub, const std::shared_ptr<Subscriber>& subscriber,
                  std::function<bool(const std::string& topic)> allowJoin);
    ~ChannelSocket();
    ChannelSocket(const ChannelSocket&) = delete;
    ChannelSocket& operator=(const ChannelSocket&) = delete;

    void handleText(std::string_view text);
    void handleBinary(std::string_view bytes);
    // Leaves every topic (presence leaves go to the other members).
    void leaveAll();

private:
    struct Joined {
        nlohmann::json joinRef;
        Membership membership;
        bool ack = false;
    };

    void refuseOutOfRange(std::string_view text);
    void join(const Message& message);
    void leave(const Message& message, Joined& joined);
    void broadcast(Joined& joined, const nlohmann::json& ref, const BroadcastContent& content);
    void presence(const Message& message, Joined& joined);
    void reply(const nlohmann::json& joinRef, const nlohmann::json& ref, const std::string& topic,
               const char* status, nlohmann::json response);
    void send(const Message& message);

    Hub& hub_;
    Subscriber& subscriber_;
    std::weak_ptr<Subscriber> weakSubscriber_;
    std::function<bool(const std::string& topic)> allowJoin_;
    std::unordered_map<std::string, Joined> joined_;
};

} // namespace thrumlet::server
