// SPDX-License-Identifier: MIT
#include "core/hub.h"

#include "core/presence_ids.h"

#include <algorithm>
#include <array>

namespace thrumlet::server {
namespace {

// Encodes one outgoing event at most once per wire form, however many members get it.
class SharedFrames {
public:
    // Keeps references and pointers, not copies, so the name, payload and binary must outlive this
    // object; the topic's methods use it within one call, under the lock.
    SharedFrames(const std::string& topic, const char* event, const nlohmann::json* textPayload,
                 const std::optional<UserBroadcast>* binary)
        : topic_(topic), event_(event), textPayload_(textPayload), binary_(binary) {}

    // Picks the form for one subscriber: binary for a v2 reader of binary broadcasts if there is
    // one to send, otherwise text. Returns nothing when text is needed and the event has no text
    // payload.
    std::optional<Frame> frameFor(const Subscriber& subscriber) {
        if (subscriber.version() == ProtocolVersion::v2 && subscriber.readsBinaryBroadcasts() &&
            binary_ != nullptr && binary_->has_value()) {
            // The outer optional tells whether encoding was tried, the inner pointer whether it
            // worked. A failure is remembered as null and not repeated, and the member falls
            // through to text.
            if (!binaryFrame_)
                binaryFrame_ = encodeBinary();
            if (*binaryFrame_)
                return Frame{*binaryFrame_, true};
        }
        if (textPayload_ == nullptr || textPayload_->is_null())
            return std::nullopt;
        // Text differs by protocol version, so each has its slot: for 50 v2 members the JSON is
        // encoded once and 50 frames share the string.
        auto& cached = text_[subscriber.version() == ProtocolVersion::v1 ? 0 : 1];
        if (!cached) {
            const Message message{nullptr, nullptr, topic_, event_, *textPayload_};
            cached =
                std::make_shared<const std::string>(encodeTextFrame(message, subscriber.version()));
        }
        return Frame{cached, false};
    }

private:
    std::shared_ptr<const std::string> encodeBinary() const {
        auto bytes = encodeUserBroadcast(**binary_);
        if (!bytes)
            return nullptr;
        return std::make_shared<const std::string>(std::move(*bytes));
    }

    const std::string& topic_;
    const char* event_;
    const nlohmann::json* textPayload_;
    const std::optional<UserBroadcast>* binary_;
    std::array<std::shared_ptr<const std::string>, 2> text_;
    std::optional<std::shared_ptr<const std::string>> binaryFrame_;
};

// Frames for the members of one event, gathered per I/O thread: one hand-over (and at most
// one wake-up) per thread instead of one per member. Handed over under the topic's lock, so
// each lane gets events in the topic's order, after what was sent to its members before.
class Deliveries {
public:
    // Sends at once to a subscriber without a lane; frames for the others wait here until handOver
    // is called.
    void add(std::shared_ptr<Subscriber> subscriber, Frame frame) {
        Lane* lane = subscriber->lane();
        if (lane == nullptr) {
            subscriber->send(std::move(frame));
            return;
        }
        auto batch = std::find_if(batches_.begin(), batches_.end(), [lane](const Batch& candidate) {
            return candidate.lane == lane;
        });
        if (batch == batches_.end())
            batch = batches_.insert(batches_.end(), Batch{lane, {}});
        batch->frames.emplace_back(std::move(subscriber), std::move(frame));
    }

    void handOver() {
        // The shared pointers moved into the closure keep the subscribers alive until their lane
        // has run it.
        for (Batch& batch : batches_)
            batch.lane->post([frames = std::move(batch.frames)]() mutable {
                for (auto& [subscriber, frame] : frames)
                    subscriber->sendOnLane(std::move(frame));
            });
        batches_.clear();
    }

private:
    struct Batch {
        Lane* lane;
        std::vector<std::pair<std::shared_ptr<Subscriber>, Frame>> frames;
    };
    std::vector<Batch> batches_;
};

// Leaves only the client's own entries. The argument must be an object, as erasing by key throws
// on null, so untracked members are ruled out before the call.
nlohmann::json entriesOf(const nlohmann::json& meta) {
    nlohmann::json entries = meta;
    entries.erase("phx_ref");
    entries.erase("phx_ref_prev");
    return entries;
}

// Key "a" with meta m gives {"a": {"metas": [m]}}, the shape used on both sides of a diff.
nlohmann::json presenceOf(const std::string& key, const nlohmann::json& meta) {
    return nlohmann::json{{key, {{"metas", nlohmann::json::array({meta})}}}};
}

} // namespace

// Null when the member has left. The pointer goes into the members_ vector, so it is valid only
// while the lock is held and no member is added or erased.
Topic::Member* Topic::findLocked(std::uint64_t id) {
    const auto found = std::find_if(members_.begin(), members_.end(),
                                    [id](const Member& member) { return member.id == id; });
    return found == members_.end() ? nullptr : &*found;
}

nlohmann::json Topic::presenceStateLocked() const {
    nlohmann::json state = nlohmann::json::object();
    for (const Member& member : members_) {
        if (member.meta.is_null())
            continue;
        // Members may share a presence key: two tracked as "a" give {"a": {"metas": [m1, m2]}}.
        // Indexing a new key creates a null entry, which is then given its empty list.
        auto& entry = state[member.presenceKey];
        if (entry.is_null())
            entry = {{"metas", nlohmann::json::array()}};
        entry["metas"].push_back(member.meta);
    }
    remote_.addTo(state);
    return state;
}

void Topic::sendDiffLocked(nlohmann::json joins, nlohmann::json leaves) {
    const nlohmann::json payload{{"joins", std::move(joins)}, {"leaves", std::move(leaves)}};
    SharedFrames frames(name_, "presence_diff", &payload, nullptr);
    Deliveries deliveries;
    for (const Member& member : members_) {
        // Still waiting for its first state, which is built on release and already contains this
        // change; a diff now would reach it before the state it applies to.
        if (member.onJoined)
            continue;
        // A member whose subscriber is already destroyed is passed over; it stays in members_
        // until its leave.
        if (auto subscriber = member.subscriber.lock())
            if (auto frame = frames.frameFor(*subscriber))
                deliveries.add(std::move(subscriber), std::move(*frame));
    }
    deliveries.handOver();
}

void Topic::fanOutLocked(std::uint64_t skip, const BroadcastContent& content) {
    SharedFrames frames(name_, "broadcast", &content.textPayload, &content.binary);
    Deliveries deliveries;
    for (const Member& member : members_) {
        // The sender gets its own broadcast back only if it joined with broadcastSelf. A member
        // still waiting for its join gets none, and none is kept for it.
        if ((member.id == skip && !member.broadcastSelf) || member.onJoined)
            continue;
        if (auto subscriber = member.subscriber.lock())
            if (auto frame = frames.frameFor(*subscriber))
                deliveries.add(std::move(subscriber), std::move(*frame));
    }
    deliveries.handOver();
}

// Reports the member's present meta, so callers change it first; a null meta stands for a presence
// that is gone.
void Topic::publishLocked(const Member& member) {
    if (bus_ != nullptr)
        bus_->presence(name_, member.id, member.presenceKey, member.meta);
}

void Topic::broadcast(std::uint64_t from, const BroadcastContent& content) {
    const std::lock_guard lock(mutex_);
    // Members and bus are both served under the lock, so this topic's broadcasts reach the bus in
    // the order its local members get them.
    fanOutLocked(from, content);
    if (bus_ != nullptr)
        bus_->broadcast(name_, content);
}

bool Topic::track(std::uint64_t id, const nlohmann::json& entries) {
    const std::lock_guard lock(mutex_);
    Member* member = findLocked(id);
    // False is kept for a full topic, so a member that has already left does not count as refused.
    if (member == nullptr)
        return true;
    // Presences on other nodes count too: a joiner is sent all of them.
    if (member->meta.is_null() && static_cast<std::size_t>(std::count_if(
                                      members_.begin(), members_.end(),
                                      [](const Member& other) { return !other.meta.is_null(); })) +
                                          remote_.size() >=
                                      maxPresences)
        return false;
    // Drops any reference the client sent, since the one made below must be used. Comparing
    // without references is what lets a repeated track end here, with no diff.
    const nlohmann::json cleanEntries = entriesOf(entries);
    if (!member->meta.is_null() && entriesOf(member->meta) == cleanEntries)
        return true;
    nlohmann::json meta = cleanEntries;
    meta["phx_ref"] = newPresenceRef();
    nlohmann::json leaves = nlohmann::json::object();
    // An update leaves the old meta and joins one that names it: {"n":1,"phx_ref":"A"} tracked
    // again as {"n":2} joins {"n":2,"phx_ref":"B","phx_ref_prev":"A"}. The old meta must be read
    // before it is overwritten below.
    if (!member->meta.is_null()) {
        meta["phx_ref_prev"] = member->meta["phx_ref"];
        leaves = presenceOf(member->presenceKey, member->meta);
    }
    member->meta = meta;
    sendDiffLocked(presenceOf(member->presenceKey, meta), std::move(leaves));
    publishLocked(*member);
    return true;
}

void Topic::untrack(std::uint64_t id) {
    const std::lock_guard lock(mutex_);
    Member* member = findLocked(id);
    if (member == nullptr || member->meta.is_null())
        return;
    // Built before the meta is cleared, since the diff has to carry what goes away.
    nlohmann::json leaves = presenceOf(member->presenceKey, member->meta);
    member->meta = nullptr;
    sendDiffLocked(nlohmann::json::object(), std::move(leaves));
    publishLocked(*member);
}

void Topic::deliverRemote(const BroadcastContent& content) {
    const std::lock_guard lock(mutex_);
    // Member ids start at 1, so 0 skips nobody. The bus is not told, or the event would go out to
    // the other nodes again.
    fanOutLocked(0, content);
}

void Topic::applyRemote(const RemotePresenceChange& change) {
    const std::lock_guard lock(mutex_);
    PresenceDiff diff = remote_.apply(change);
    if (!diff.empty())
        sendDiffLocked(std::move(diff.joins), std::move(diff.leaves));
}

void Topic::replaceRemote(RemotePresence::Nodes nodes) {
    const std::lock_guard lock(mutex_);
    PresenceDiff diff = remote_.replace(std::move(nodes));
    if (!diff.empty())
        sendDiffLocked(std::move(diff.joins), std::move(diff.leaves));
    // Comes after the replacement, so that waiting members, which the diff passed over, get a
    // state with the new remote presence. It runs even for an empty diff, or their joins would
    // stay unanswered.
    releaseJoinsLocked();
}

void Topic::releaseJoins() {
    const std::lock_guard lock(mutex_);
    releaseJoinsLocked();
}

void Topic::releaseJoinsLocked() {
    // From here on Hub::join answers new members at once.
    waitingForBus_ = false;
    const nlohmann::json state = presenceStateLocked();
    // Taking the handler out before calling it makes it run once, and opens the member to later
    // diffs and broadcasts.
    for (Member& member : members_)
        if (const JoinedHandler onJoined = std::exchange(member.onJoined, nullptr))
            onJoined(state);
}

Membership Hub::join(const std::string& topicName, const std::shared_ptr<Subscriber>& subscriber,
                     JoinOptions options, Topic::JoinedHandler onJoined) {
    for (;;) {
        std::shared_ptr<Topic> topic;
        {
            const std::lock_guard hubLock(mutex_);
            // A closed topic can still be in the map, because leave erases it only after freeing
            // the topic's lock; it is replaced here without waiting for that.
            auto& entry = topics_[topicName];
            if (!entry || entry->closed_)
                entry = std::make_shared<Topic>(topicName, bus_);
            topic = entry;
        }
        const std::lock_guard topicLock(topic->mutex_);
        // Its last member left between the two locks: join the topic that replaces it.
        if (topic->closed_)
            continue;
        // The first member opens the topic on the bus, the last one closes it, both under
        // the topic's lock: the bus sees each topic's opens and closes in order.
        const bool opened = topic->members_.empty() && bus_ != nullptr;
        if (opened)
            topic->waitingForBus_ = true;
        // The options and the handler are moved from only past the closed check, so a retry still
        // has them whole.
        const std::uint64_t id = nextMember_++;
        topic->members_.push_back(Topic::Member{id, subscriber, std::move(options.presenceKey),
                                                options.broadcastSelf, nullptr, nullptr});
        // A stored handler also marks the member as waiting, which keeps diffs and broadcasts from
        // it until the release.
        if (topic->waitingForBus_)
            topic->members_.back().onJoined = std::move(onJoined);
        else
            onJoined(topic->presenceStateLocked());
        // Opened once the member and its handler are in place, so that what the bus reports in
        // answer finds a join to release.
        if (opened)
            bus_->open(topicName);
        return Membership{topic, id};
    }
}

void Hub::leave(const Membership& membership) {
    // An empty membership, or one already left, changes nothing.
    if (!membership.topic)
        return;
    Topic& topic = *membership.topic;
    {
        const std::lock_guard topicLock(topic.mutex_);
        const auto found = std::find_if(
            topic.members_.begin(), topic.members_.end(),
            [&](const Topic::Member& member) { return member.id == membership.member; });
        if (found == topic.members_.end())
            return;
        // Taken out of the list before the diff is sent, so the leaver is not told of its own
        // departure, while its key and meta remain at hand.
        Topic::Member gone = std::move(*found);
        topic.members_.erase(found);
        if (!gone.meta.is_null()) {
            topic.sendDiffLocked(nlohmann::json::object(), presenceOf(gone.presenceKey, gone.meta));
            gone.meta = nullptr;
            topic.publishLocked(gone);
        }
        if (!topic.members_.empty())
            return;
        // Closed on the bus before any joiner can see it closed and open its successor.
        if (bus_ != nullptr)
            bus_->close(topic.name());
        // A join that already holds this topic now retries, and one that finds it in the map
        // replaces it.
        topic.closed_ = true;
    }
    // The topic's lock is free again, so a join may have put a new topic under this name. The
    // entry goes only if it is still this one, or the new topic's members would be cut off from
    // later lookups.
    const std::lock_guard hubLock(mutex_);
    const auto entry = topics_.find(topic.name());
    if (entry != topics_.end() && entry->second == membership.topic)
        topics_.erase(entry);
}

std::size_t Hub::topicCount() const {
    const std::lock_guard lock(mutex_);
    return topics_.size();
}

// A key shared by several members is listed once, as the state is grouped by key. The state is
// copied under the topic's lock and read after it is freed.
std::vector<std::string> Hub::presenceKeys(const std::string& topic) const {
    const auto found = find(topic);
    if (!found)
        return {};
    nlohmann::json state;
    {
        const std::lock_guard lock(found->mutex_);
        state = found->presenceStateLocked();
    }
    std::vector<std::string> keys;
    for (const auto& [key, entry] : state.items())
        keys.push_back(key);
    return keys;
}

// The shared pointer keeps the topic alive after the lock is freed. It may have closed by the time
// it is used, and then it has no local members.
std::shared_ptr<Topic> Hub::find(const std::string& topic) const {
    const std::lock_guard lock(mutex_);
    const auto found = topics_.find(topic);
    return found == topics_.end() ? nullptr : found->second;
}

void Hub::broadcast(const std::string& topic, const BroadcastContent& content) {
    // No member has id 0, so none is passed over.
    if (const auto found = find(topic))
        found->broadcast(0, content);
    else if (bus_ != nullptr)
        bus_->broadcast(topic, content);
}

void Hub::deliverRemoteBroadcast(const std::string& topic, const BroadcastContent& content) {
    if (const auto found = find(topic))
        found->deliverRemote(content);
}

void Hub::applyRemotePresence(const std::string& topic, const RemotePresenceChange& change) {
    if (const auto found = find(topic))
        found->applyRemote(change);
}

void Hub::replaceRemotePresence(const std::string& topic, RemotePresence::Nodes nodes) {
    if (const auto found = find(topic))
        found->replaceRemote(std::move(nodes));
}

void Hub::releaseJoins(const std::string& topic) {
    if (const auto found = find(topic))
        found->releaseJoins();
}

} // namespace thrumlet::server
