// SPDX-License-Identifier: MIT
#pragma once
// Topics, their members and presence. Each topic has its own lock; frames for members are
// handed over while it is held (to Subscriber::send, or one batch per I/O thread), so every
// member sees changes in one order.
#include "core/subscriber.h"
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

// A broadcast in the forms members can read: the JSON payload ({"type","event","payload"})
// for text frames, and the binary user broadcast. Either may be missing.
struct BroadcastContent {
    nlohmann::json textPayload;
    std::optional<UserBroadcast> binary;
};

class Topic {
public:
    explicit Topic(std::string name) : name_(std::move(name)) {}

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
        nlohmann::json meta; // null while untracked
    };

    nlohmann::json presenceStateLocked() const;
    void sendDiffLocked(nlohmann::json joins, nlohmann::json leaves);
    Member* findLocked(std::uint64_t id);

    std::string name_;
    std::mutex mutex_;
    std::vector<Member> members_;
    // Set under mutex_ when the last member left; a closed topic is never joined again.
    std::atomic<bool> closed_{false};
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
    // onJoined runs under the topic's lock with its presence state, so what it sends to the
    // joiner comes before any later change.
    Membership join(const std::string& topic, const std::shared_ptr<Subscriber>& subscriber,
                    JoinOptions options,
                    const std::function<void(const nlohmann::json& presenceState)>& onJoined);
    void leave(const Membership& membership);
    std::size_t topicCount() const;

private:
    // Guards the map only: joins and leaves hold it briefly and never while a topic's lock
    // is held, so a topic with a large presence does not hold up the others.
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Topic>> topics_;
    std::atomic<std::uint64_t> nextMember_{1};
};

} // namespace thrumlet::server
