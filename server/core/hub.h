// SPDX-License-Identifier: MIT
#pragma once
// Topics, their members and presence. Each topic has its own lock; frames for members are
// handed over while it is held (to Subscriber::send, or one batch per I/O thread), so every
// member sees changes in one order.
// With a topic bus, the topic also holds the other nodes' presence and tells the bus of its
// own changes; joins wait for the bus to report the others' presence once per topic.
#include "core/broadcast_content.h"
#include "core/remote_presence.h"
#include "core/subscriber.h"
#include "core/topic_bus.h"
#include "core/wire.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace thrumlet::server {

class Topic {
public:
    using JoinedHandler = std::function<void(const nlohmann::json& presenceState)>;

    Topic(std::string name, TopicBus* bus) : name_(std::move(name)), bus_(bus) {}

    const std::string& name() const { return name_; }
    void broadcast(std::uint64_t from, const BroadcastContent& content);
    // At most this many members of a topic have a presence, so the state a joiner is sent
    // stays small.
    static constexpr std::size_t maxPresences = 64;

    // Track or update the member's meta (an object); an identical meta changes nothing.
    // False when the member is not yet tracked and the topic already holds maxPresences.
    bool track(std::uint64_t member, const nlohmann::json& entries);
    void untrack(std::uint64_t member);

private:
    friend class Hub;
    struct Member {
        std::uint64_t id;
        std::weak_ptr<Subscriber> subscriber;
        std::string presenceKey;
        bool broadcastSelf;
        nlohmann::json meta;    // null while untracked
        JoinedHandler onJoined; // set while the join waits for the other nodes' presence
    };

    // From the other nodes, through the hub.
    void deliverRemote(const BroadcastContent& content);
    void applyRemote(const RemotePresenceChange& change);
    void replaceRemote(RemotePresence::Nodes nodes);
    void releaseJoins();

    nlohmann::json presenceStateLocked() const;
    void fanOutLocked(std::uint64_t skip, const BroadcastContent& content);
    void sendDiffLocked(nlohmann::json joins, nlohmann::json leaves);
    void releaseJoinsLocked();
    void publishLocked(const Member& member);
    Member* findLocked(std::uint64_t id);

    std::string name_;
    TopicBus* bus_;
    std::mutex mutex_;
    std::vector<Member> members_;
    // Set under mutex_ when the last member left; a closed topic is never joined again.
    std::atomic<bool> closed_{false};
    RemotePresence remote_;
    bool waitingForBus_ = false;
};

struct Membership {
    std::shared_ptr<Topic> topic;
    std::uint64_t member = 0;
};

struct JoinOptions {
    std::string presenceKey;
    bool broadcastSelf = false;
};

class Hub {
public:
    explicit Hub(TopicBus* bus = nullptr) : bus_(bus) {}

    // onJoined runs under the topic's lock with its presence state, so what it sends to the
    // joiner comes before any later change. With a bus it may run later, on another thread,
    // once the other nodes' presence is known; until then the member receives nothing.
    Membership join(const std::string& topic, const std::shared_ptr<Subscriber>& subscriber,
                    JoinOptions options, Topic::JoinedHandler onJoined);
    void leave(const Membership& membership);
    std::size_t topicCount() const;
    // The presence keys on a topic, this node's and the others' as far as they are known here.
    std::vector<std::string> presenceKeys(const std::string& topic) const;
    // A broadcast of the server's own, to every member of the topic here and on other nodes.
    void broadcast(const std::string& topic, const BroadcastContent& content);

    // What the bus reports from the other nodes; topics without local members ignore it.
    void deliverRemoteBroadcast(const std::string& topic, const BroadcastContent& content);
    void applyRemotePresence(const std::string& topic, const RemotePresenceChange& change);
    // Sets the other nodes' presence as a whole, sends the difference, and lets waiting
    // joins through.
    void replaceRemotePresence(const std::string& topic, RemotePresence::Nodes nodes);
    // Lets waiting joins through with what is known (the bus cannot tell more now).
    void releaseJoins(const std::string& topic);

private:
    // Guards the map only: joins and leaves hold it briefly and never while a topic's lock
    // is held, so a topic with a large presence does not hold up the others.
    std::shared_ptr<Topic> find(const std::string& topic) const;

    TopicBus* bus_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Topic>> topics_;
    std::atomic<std::uint64_t> nextMember_{1};
};

} // namespace thrumlet::server
