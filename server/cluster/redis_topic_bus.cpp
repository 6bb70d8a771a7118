// SPDX-License-Identifier: MIT
#include "cluster/redis_topic_bus.h"

#include "base/log.h"
#include "base/sized_thread.h"
#include "cluster/bus_messages.h"
#include "cluster/redis_connection.h"
#include "cluster/redis_scripts.h"
#include "core/presence_ids.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <hiredis/hiredis.h>
#include <map>
#include <optional>
#include <unordered_map>

namespace thrumlet::server {
namespace {

namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

// Links this node's topics with those of other nodes through Redis. Public methods only post work
// to one bus thread, where Impl holds all connection and topic state without locks. One connection
// carries commands, the other subscriptions, and losing either drops both and starts a retry.
// Local presence is kept in own and published again after a reconnect; remote presence is read as
// a snapshot, completed with the changes heard meanwhile, and handed to the hub. The hub given to
// start must stay alive until stop returns.
constexpr std::string_view keyPrefix = "thrumlet:";

// The lease key: for node "a" it is "thrumlet:node:a". The sweep and live-entry scripts build the
// same name from keyPrefix, so the two spellings must change together.
std::string nodeKey(const std::string& node) {
    return std::string(keyPrefix) + "node:" + node;
}
// The set of topics in which the node has entries. The sweep script reads it to find what to
// remove, and builds this name itself as well.
std::string nodeTopicsKey(const std::string& node) {
    return nodeKey(node) + ":topics";
}
// The hash with all nodes' entries for one topic, such as "thrumlet:presence:room". The sweep
// script spells out the same name.
std::string presenceHash(const std::string& topic) {
    return std::string(keyPrefix) + "presence:" + topic;
}
// Set of node names: renewals add to it and sweeps remove from it, so a swept node that comes back
// is listed again by its next renewal.
const std::string nodesKey = std::string(keyPrefix) + "nodes";

// Null, meaning the connection ended before a reply, counts as an error too.
bool isError(const redisReply* reply) {
    return reply == nullptr || reply->type == REDIS_REPLY_ERROR;
}

} // namespace

struct RedisTopicBus::Impl {
    // What this node knows of one topic that has local members.
    struct TopicState {
        // Raised by each resubscribe and each link drop, so that the reply to an earlier read is
        // recognised as stale.
        std::uint64_t generation = 0;
        // Until the first snapshot after a (re)subscription: changes heard meanwhile wait.
        bool loading = true;
        // Kept in arrival order, because loaded replays them over the snapshot.
        std::vector<RemotePresenceChange> heard;
    };

    // The database number is part of the channel prefix because Redis channels are shared by all
    // databases of a server, unlike keys: database 2 gives "thrumlet:2:topic:".
    Impl(RedisAddress redis, ClusterTimings chosen)
        : address(std::move(redis)), timings(chosen),
          channelPrefix("thrumlet:" + std::to_string(address.database) + ":topic:"),
          node(newPresenceKey()), work(net::make_work_guard(io)), renewTimer(io), sweepTimer(io),
          retryTimer(io), retryDelay(chosen.firstRetry) {}

    std::string channel(const std::string& topic) const { return channelPrefix + topic; }

    // Opens both connections and queues their first commands without waiting. The link counts as
    // up only in linkUp, after both have answered a PING.
    void connect() {
        const auto onLost = [this](std::string reason) { dropLink(reason); };
        commands = RedisConnection::open(io, address, onLost);
        subscriptions = RedisConnection::open(io, address, onLost);
        subscriptions->onMessage(
            [this](const std::string& name, const std::string& payload) { heard(name, payload); },
            [this](const std::string& name, bool nowSubscribed) {
                subscriptionChanged(name, nowSubscribed);
            });
        // Queued first, so everything sent later on this connection acts on the chosen database.
        commands->command({"SELECT", std::to_string(address.database)},
                          [this](const redisReply* reply) {
                              if (reply != nullptr && reply->type == REDIS_REPLY_ERROR)
                                  dropLink("SELECT refused");
                          });
        // The link is up once both connections have answered.
        auto answered = std::make_shared<int>(0);
        // Captures the connection it was made for; a reply that arrives after that one was
        // replaced is not counted. An error reply is not counted either, which leaves the deadline
        // below to drop the link.
        const auto ready = [this, answered, current = commands](const redisReply* reply) {
            if (isError(reply) || current != commands)
                return;
            if (++*answered == 2)
                linkUp();
        };
        commands->command({"PING"}, ready);
        // Sent ahead of the first SUBSCRIBE, so it is answered as an ordinary command.
        subscriptions->command({"PING"}, ready);
        // Never without a subscription, or hiredis would leave subscriber mode between topics.
        subscriptions->subscribe("thrumlet:" + std::to_string(address.database) + ":node:" + node);
        // The retry timer serves as the deadline for connecting here; linkUp cancels it.
        retryTimer.expires_after(timings.replyTimeout);
        retryTimer.async_wait([this, current = commands](const boost::system::error_code& error) {
            if (!error && current == commands && !up)
                dropLink("no answer");
        });
    }

    // Restores in Redis what this node holds, then reads what others hold. The lease is renewed
    // before the entries are published, since liveEntries leaves out nodes without one; commands
    // on one connection run in the order sent.
    void linkUp() {
        retryTimer.cancel();
        up = true;
        retryDelay = timings.firstRetry;
        logInfo("cluster: connected to redis ", address.display(), " as node ", node);
        renew();
        for (const auto& [topic, entries] : own)
            republish(topic);
        // Topics this node left while Redis was out of reach may still hold its entries.
        commands->command(
            {"SMEMBERS", nodeTopicsKey(node)}, [this, current = commands](const redisReply* reply) {
                if (current != commands || isError(reply) || reply->type != REDIS_REPLY_ARRAY)
                    return;
                for (std::size_t i = 0; i < reply->elements; ++i) {
                    const redisReply* item = reply->element[i];
                    if (item->type != REDIS_REPLY_STRING)
                        continue;
                    const std::string topic(item->str, item->len);
                    // With nothing in own, republish sends an empty replacement, which deletes the
                    // leftover entries and takes the topic out of the node's set.
                    if (!own.contains(topic))
                        republish(topic);
                }
            });
        for (auto& [topic, state] : topics)
            resubscribe(topic, state);
        scheduleRenew();
        scheduleSweep();
    }

    // Returns the bus to its unconnected state and schedules a retry. Either connection, a timeout
    // or a bad reply can lead here, so a call that finds both connections gone does nothing.
    void dropLink(const std::string& reason) {
        if (!commands && !subscriptions)
            return;
        const bool wasUp = up;
        up = false;
        renewPending = false;
        leaseHeld = false;
        renewTimer.cancel();
        sweepTimer.cancel();
        // Moved out before closing, because close runs the pending handlers with null at once.
        // They compare their captured connection with commands, now null, and so ignore the reply.
        auto oldCommands = std::move(commands);
        auto oldSubscriptions = std::move(subscriptions);
        if (oldCommands)
            oldCommands->close();
        if (oldSubscriptions)
            oldSubscriptions->close();
        // A new connection starts with no subscriptions, so each channel has to begin again from
        // Phase::none.
        channels.clear();
        for (auto& [topic, state] : topics) {
            ++state.generation;
            state.loading = true;
            state.heard.clear();
            // Joins go ahead with what is known; the next snapshot sets it right.
            hub->releaseJoins(topic);
        }
        if (stopping)
            return;
        // Logs the loss of a working link and the first failed attempt, but not each further
        // failed retry.
        if (wasUp || !reportedDown)
            logWarning("cluster: redis ", address.display(), " unavailable (", reason,
                       "), retrying");
        reportedDown = true;
        retryTimer.expires_after(retryDelay);
        // Doubles up to the limit: with a first retry of 500 ms and a last of 3000 ms the waits
        // are 500, 1000, 2000, 3000, 3000. linkUp sets it back.
        retryDelay = std::min(retryDelay * 2, timings.lastRetry);
        retryTimer.async_wait([this](const boost::system::error_code& error) {
            if (!error && !stopping)
                connect();
        });
    }

    // The renewal tick also detects a silent connection. With a tick of 5 s and a reply timeout of
    // 8 s, a renewal sent at 0 is still tolerated at 5 s and drops the link at 10 s.
    void scheduleRenew() {
        renewTimer.expires_after(timings.renewEvery);
        renewTimer.async_wait([this](const boost::system::error_code& error) {
            if (error || !up)
                return;
            if (renewPending && Clock::now() - renewSent > timings.replyTimeout) {
                dropLink("no answer");
                return;
            }
            if (!renewPending)
                renew();
            scheduleRenew();
        });
    }

    void renew() {
        renewPending = true;
        renewSent = Clock::now();
        commands->command({"EVAL", redis_scripts::renewLease, "2", nodeKey(node), nodesKey,
                           std::to_string(timings.lease.count()), node},
                          [this, current = commands](const redisReply* reply) {
                              if (current != commands)
                                  return;
                              renewPending = false;
                              // An error reply changes nothing but the pending flag, so the next
                              // tick simply tries again.
                              if (isError(reply) || reply->type != REDIS_REPLY_INTEGER)
                                  return;
                              // The lease ran out (a stall, or Redis lost its data): the
                              // others have dropped this node's entries, so announce them again.
                              if (reply->integer == 0 && leaseHeld)
                                  for (const auto& [topic, entries] : own)
                                      republish(topic);
                              // Set only after the test above: the first renewal on a link may
                              // well find no lease, and linkUp has already published the entries
                              // then.
                              leaseHeld = true;
                          });
    }

    // Every connected node sweeps. The script runs atomically, so of two sweeps close together the
    // later one finds the dead node already removed.
    void scheduleSweep() {
        sweepTimer.expires_after(timings.sweepEvery);
        sweepTimer.async_wait([this](const boost::system::error_code& error) {
            if (error || !up)
                return;
            commands->command({"EVAL", redis_scripts::sweepNodes, "1", nodesKey,
                               std::string(keyPrefix), channelPrefix},
                              [](const redisReply*) {});
            scheduleSweep();
        });
    }

    // Replaces all of this node's entries in a topic with what own holds, in one script call. If
    // own has no such topic, the replacement is empty and only clears.
    void republish(const std::string& topic) {
        RemotePresenceChange change;
        change.kind = RemotePresenceChange::Kind::replaceNode;
        change.node = node;
        // The script's ARGV[1] is index 5 here, so the empty string at index 8 is ARGV[4], the
        // message, filled in once the entries are collected. Pairs start at index 9, which is
        // ARGV[5]; two members make 13 arguments in all.
        std::vector<std::string> arguments{"EVAL",
                                           redis_scripts::replaceNode,
                                           "2",
                                           presenceHash(topic),
                                           nodeTopicsKey(node),
                                           node + "|",
                                           topic,
                                           channel(topic),
                                           ""};
        if (const auto found = own.find(topic); found != own.end()) {
            change.entries = found->second;
            for (const auto& [member, entry] : found->second) {
                arguments.push_back(presenceField(node, member));
                arguments.push_back(encodePresenceEntry(entry));
            }
        }
        arguments[8] = encodeBusMessage(change);
        commands->command(arguments, [](const redisReply*) {});
    }

    // At most one SUBSCRIBE or UNSUBSCRIBE per channel is in flight: hiredis keeps one
    // handler per channel and drops it at an unsubscribe reply, even a stale one.
    void resubscribe(const std::string& topic, TopicState& state) {
        // Invalidates any read under way and starts afresh. A channel not yet known gets
        // Phase::none from the map and is subscribed; one already subscribed only needs a new
        // read. In the two phases between, nothing is sent, as subscriptionChanged carries on when
        // the reply comes.
        ++state.generation;
        state.loading = true;
        state.heard.clear();
        auto& phase = channels[topic];
        if (phase == Phase::none) {
            phase = Phase::subscribing;
            subscriptions->subscribe(channel(topic));
        } else if (phase == Phase::subscribed) {
            readEntries(topic, state);
        }
    }

    // Compares each confirmation with what is wanted now, since topics may have opened or closed
    // while it was under way. A topic closed during its SUBSCRIBE is unsubscribed here, and one
    // reopened during its UNSUBSCRIBE is subscribed again.
    void subscriptionChanged(const std::string& name, bool nowSubscribed) {
        // Skips the node's own channel, which is subscribed only to keep the connection in
        // subscriber mode and lies outside the topic prefix.
        if (name.compare(0, channelPrefix.size(), channelPrefix) != 0)
            return;
        const std::string topic = name.substr(channelPrefix.size());
        const auto state = topics.find(topic);
        const bool wanted = state != topics.end();
        auto& phase = channels[topic];
        if (nowSubscribed && !wanted) {
            phase = Phase::unsubscribing;
            subscriptions->unsubscribe(channel(topic));
        } else if (nowSubscribed) {
            phase = Phase::subscribed;
            if (state->second.loading)
                readEntries(topic, state->second);
        } else if (wanted) {
            phase = Phase::subscribing;
            subscriptions->subscribe(channel(topic));
        } else {
            // Unsubscribed and unwanted: forgetting the channel lets a later open start from
            // Phase::none.
            channels.erase(topic);
        }
    }

    void readEntries(const std::string& topic, const TopicState& state) {
        // Subscribed first, read second: whatever changes after the read is heard.
        commands->command(
            {"EVAL", redis_scripts::liveEntries, "1", presenceHash(topic), std::string(keyPrefix)},
            [this, topic, generation = state.generation,
             current = commands](const redisReply* reply) {
                if (current == commands)
                    loaded(topic, generation, reply);
            });
    }

    // Turns the reply to a read into the topic's remote presence. The result is dropped if the
    // topic has closed or its generation has moved on.
    void loaded(const std::string& topic, std::uint64_t generation, const redisReply* reply) {
        const auto found = topics.find(topic);
        if (found == topics.end() || found->second.generation != generation)
            return;
        TopicState& state = found->second;
        // The connection ended, and dropping the link already prepares the topic for another read.
        if (reply == nullptr)
            return;
        if (reply->type != REDIS_REPLY_ARRAY) {
            // Start over rather than guess: a fresh connection reads every topic again.
            dropLink("reading presence failed");
            return;
        }
        RemotePresence::Nodes nodes;
        // Fields and values alternate; the bound ignores a last field without a value. Pairs that
        // do not parse are skipped, and so are this node's own entries.
        for (std::size_t i = 0; i + 1 < reply->elements; i += 2) {
            const redisReply* field = reply->element[i];
            const redisReply* value = reply->element[i + 1];
            if (field->type != REDIS_REPLY_STRING || value->type != REDIS_REPLY_STRING)
                continue;
            const auto name = parsePresenceField(std::string_view(field->str, field->len));
            auto entry = decodePresenceEntry(std::string_view(value->str, value->len));
            if (name && entry && name->node != node)
                nodes[name->node][name->member] = std::move(*entry);
        }
        // Replayed in the order heard, so that the latest change to a member decides.
        for (const RemotePresenceChange& change : state.heard)
            RemotePresence::applyTo(nodes, change);
        state.heard.clear();
        state.loading = false;
        // The hub receives the snapshot with the replayed changes in one piece; from here on heard
        // passes changes on directly, as loading is off.
        hub->replaceRemotePresence(topic, std::move(nodes));
    }

    void heard(const std::string& name, const std::string& payload) {
        if (name.compare(0, channelPrefix.size(), channelPrefix) != 0)
            return;
        const std::string topic = name.substr(channelPrefix.size());
        auto message = decodeBusMessage(payload);
        if (!message)
            return;
        if (auto* broadcast = std::get_if<BusBroadcast>(&*message)) {
            // Redis also delivers a message to its sender's subscription; the topic's local
            // members must not get the broadcast twice.
            if (broadcast->node == node)
                return;
            // A binary payload does not carry its topic, so it is taken from the channel name.
            if (broadcast->content.binary)
                broadcast->content.binary->topic = topic;
            hub->deliverRemoteBroadcast(topic, broadcast->content);
            return;
        }
        auto& change = std::get<RemotePresenceChange>(*message);
        // This node's own entries are known here first-hand.
        if (change.node == node)
            return;
        const auto state = topics.find(topic);
        // Messages can still arrive between the close of a topic and the end of its subscription.
        if (state == topics.end())
            return;
        if (state->second.loading)
            state->second.heard.push_back(std::move(change));
        else
            hub->applyRemotePresence(topic, change);
    }

    // On the bus thread, for the calls of TopicBus.
    void opened(const std::string& topic) {
        // Recorded even while the link is down, as linkUp subscribes to everything in topics. In
        // that case joins are released at once rather than held until Redis returns.
        TopicState& state = topics[topic];
        if (up)
            resubscribe(topic, state);
        else
            hub->releaseJoins(topic);
    }

    void closed(const std::string& topic) {
        // Removed before anything is sent, so a subscription reply arriving later finds the topic
        // unwanted.
        topics.erase(topic);
        own.erase(topic);
        if (!up)
            return;
        // Only a confirmed subscription is ended here. One still being confirmed is ended by
        // subscriptionChanged, which keeps a single request per channel in flight.
        if (const auto phase = channels.find(topic);
            phase != channels.end() && phase->second == Phase::subscribed) {
            phase->second = Phase::unsubscribing;
            subscriptions->unsubscribe(channel(topic));
        }
        commands->command({"SREM", nodeTopicsKey(node), topic}, [](const redisReply*) {});
    }

    void changed(const std::string& topic, std::uint64_t member, std::optional<PresenceEntry> entry,
                 std::string message) {
        const std::string field = presenceField(node, member);
        // No entry means the member left. own is updated whether or not the link is up, so a
        // change made while it is down reaches Redis with the republish in linkUp.
        if (!entry) {
            if (const auto found = own.find(topic); found != own.end())
                found->second.erase(member);
            if (up)
                commands->command({"EVAL", redis_scripts::eraseEntry, "1", presenceHash(topic),
                                   field, channel(topic), std::move(message)},
                                  [](const redisReply*) {});
            return;
        }
        own[topic][member] = *entry;
        if (up)
            commands->command({"EVAL", redis_scripts::setEntry, "2", presenceHash(topic),
                               nodeTopicsKey(node), field, encodePresenceEntry(*entry), topic,
                               channel(topic), std::move(message)},
                              [](const redisReply*) {});
    }

    // Broadcasts are not queued: one made while the link is down does not reach other nodes.
    void published(const std::string& topic, std::string message) {
        if (up)
            commands->command({"PUBLISH", channel(topic), std::move(message)},
                              [](const redisReply*) {});
    }

    // Gives up the lease if connected, then finishes on the reply or after replyTimeout, whichever
    // comes first, so that stop does not wait on a silent Redis.
    void shutDown() {
        stopping = true;
        retryTimer.cancel();
        if (!up) {
            finish();
            return;
        }
        // Without its lease the node's entries go at the next sweep of any other node.
        commands->command({"DEL", nodeKey(node)}, [this](const redisReply*) { finish(); });
        retryTimer.expires_after(timings.replyTimeout);
        retryTimer.async_wait([this](const boost::system::error_code& error) {
            if (!error)
                finish();
        });
    }

    // Can be entered twice, as closing the connection runs a still pending DEL handler. The inner
    // call finds no connections left, and cancelling the timer or resetting work again has no
    // effect.
    void finish() {
        dropLink("stopping");
        retryTimer.cancel();
        // Without the work guard, io.run returns once its remaining handlers are done, which is
        // what the join in stop waits for.
        work.reset();
    }

    RedisAddress address;
    ClusterTimings timings;
    std::string channelPrefix;
    std::string node;
    // Declared before the work guard and the timers, which are built from it and must be destroyed
    // before it.
    net::io_context io;
    net::executor_work_guard<net::io_context::executor_type> work;
    std::optional<SizedThread> thread;
    Hub* hub = nullptr;

    std::shared_ptr<RedisConnection> commands;
    std::shared_ptr<RedisConnection> subscriptions;
    net::steady_timer renewTimer;
    net::steady_timer sweepTimer;
    net::steady_timer retryTimer;
    std::chrono::milliseconds retryDelay;
    Clock::time_point renewSent;
    // True from linkUp to dropLink; calls from the hub's side send to Redis only while it is set.
    bool up = false;
    bool renewPending = false;
    bool leaseHeld = false;
    bool reportedDown = false;
    bool stopping = false;

    std::map<std::string, TopicState> topics;
    enum class Phase { none, subscribing, subscribed, unsubscribing };
    // An entry can outlast its topic in topics, staying until the unsubscribe is confirmed.
    std::unordered_map<std::string, Phase> channels;
    // This node's entries by topic and member, the source for every republish.
    std::map<std::string, RemotePresence::Entries> own;
};

RedisTopicBus::RedisTopicBus(RedisAddress address, ClusterTimings timings)
    : impl_(std::make_unique<Impl>(std::move(address), timings)) {}

RedisTopicBus::~RedisTopicBus() {
    stop();
}

// The hub is set before the thread exists, so the bus thread sees it without a lock. Calls posted
// before start wait in io until the thread runs it.
void RedisTopicBus::start(Hub& hub) {
    impl_->hub = &hub;
    net::post(impl_->io, [impl = impl_.get()] { impl->connect(); });
    impl_->thread.emplace([impl = impl_.get()] { impl->io.run(); });
}

// Blocks until the bus thread has ended, so it must not be called on that thread. Without a
// running thread it does nothing, which makes a repeated call and the one in the destructor
// harmless.
void RedisTopicBus::stop() {
    if (!impl_->thread)
        return;
    net::post(impl_->io, [impl = impl_.get()] { impl->shutDown(); });
    impl_->thread->join();
    impl_->thread.reset();
}

// Fixed at construction, so it can be read from any thread.
const std::string& RedisTopicBus::node() const {
    return impl_->node;
}

void RedisTopicBus::open(const std::string& topic) {
    net::post(impl_->io, [impl = impl_.get(), topic] { impl->opened(topic); });
}

void RedisTopicBus::close(const std::string& topic) {
    net::post(impl_->io, [impl = impl_.get(), topic] { impl->closed(topic); });
}

// Encodes on the calling thread, so the content is not needed after the call and the bus thread
// only has to send.
void RedisTopicBus::broadcast(const std::string& topic, const BroadcastContent& content) {
    std::string message = encodeBusMessage(BusBroadcast{impl_->node, content});
    net::post(impl_->io, [impl = impl_.get(), topic, message = std::move(message)]() mutable {
        impl->published(topic, std::move(message));
    });
}

// Null meta announces that the member left; any other value sets its entry. The announcement is
// encoded here, while own and Redis change later on the bus thread, in the order the calls were
// posted.
void RedisTopicBus::presence(const std::string& topic, std::uint64_t member, const std::string& key,
                             const nlohmann::json& meta) {
    RemotePresenceChange change;
    change.node = impl_->node;
    change.member = member;
    std::optional<PresenceEntry> entry;
    if (meta.is_null()) {
        change.kind = RemotePresenceChange::Kind::erase;
    } else {
        entry = PresenceEntry{key, meta};
        change.entry = *entry;
    }
    std::string message = encodeBusMessage(change);
    net::post(impl_->io, [impl = impl_.get(), topic, member, entry = std::move(entry),
                          message = std::move(message)]() mutable {
        impl->changed(topic, member, std::move(entry), std::move(message));
    });
}

} // namespace thrumlet::server
