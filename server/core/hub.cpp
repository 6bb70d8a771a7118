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
    SharedFrames(const std::string& topic, const char* event, const nlohmann::json* textPayload,
                 const std::optional<UserBroadcast>* binary)
        : topic_(topic), event_(event), textPayload_(textPayload), binary_(binary) {}

    std::optional<Frame> frameFor(const Subscriber& subscriber) {
        if (subscriber.version() == ProtocolVersion::v2 && subscriber.readsBinaryBroadcasts() &&
            binary_ != nullptr && binary_->has_value()) {
            if (!binaryFrame_)
                binaryFrame_ = encodeBinary();
            if (*binaryFrame_)
                return Frame{*binaryFrame_, true};
        }
        if (textPayload_ == nullptr || textPayload_->is_null())
            return std::nullopt;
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

nlohmann::json entriesOf(const nlohmann::json& meta) {
    nlohmann::json entries = meta;
    entries.erase("phx_ref");
    entries.erase("phx_ref_prev");
    return entries;
}

nlohmann::json presenceOf(const std::string& key, const nlohmann::json& meta) {
    return nlohmann::json{{key, {{"metas", nlohmann::json::array({meta})}}}};
}

} // namespace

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
        auto& entry = state[member.presenceKey];
        if (entry.is_null())
            entry = {{"metas", nlohmann::json::array()}};
        entry["metas"].push_back(member.meta);
    }
    return state;
}

void Topic::sendDiffLocked(nlohmann::json joins, nlohmann::json leaves) {
    const nlohmann::json payload{{"joins", std::move(joins)}, {"leaves", std::move(leaves)}};
    SharedFrames frames(name_, "presence_diff", &payload, nullptr);
    Deliveries deliveries;
    for (const Member& member : members_) {
        if (auto subscriber = member.subscriber.lock())
            if (auto frame = frames.frameFor(*subscriber))
                deliveries.add(std::move(subscriber), std::move(*frame));
    }
    deliveries.handOver();
}

void Topic::broadcast(std::uint64_t from, const BroadcastContent& content) {
    const std::lock_guard lock(mutex_);
    SharedFrames frames(name_, "broadcast", &content.textPayload, &content.binary);
    Deliveries deliveries;
    for (const Member& member : members_) {
        if (member.id == from && !member.broadcastSelf)
            continue;
        if (auto subscriber = member.subscriber.lock())
            if (auto frame = frames.frameFor(*subscriber))
                deliveries.add(std::move(subscriber), std::move(*frame));
    }
    deliveries.handOver();
}

bool Topic::track(std::uint64_t id, const nlohmann::json& entries) {
    const std::lock_guard lock(mutex_);
    Member* member = findLocked(id);
    if (member == nullptr)
        return true;
    if (member->meta.is_null() &&
        std::count_if(members_.begin(), members_.end(), [](const Member& other) {
            return !other.meta.is_null();
        }) >= static_cast<std::ptrdiff_t>(maxPresences))
        return false;
    const nlohmann::json cleanEntries = entriesOf(entries);
    if (!member->meta.is_null() && entriesOf(member->meta) == cleanEntries)
        return true;
    nlohmann::json meta = cleanEntries;
    meta["phx_ref"] = newPresenceRef();
    nlohmann::json leaves = nlohmann::json::object();
    if (!member->meta.is_null()) {
        meta["phx_ref_prev"] = member->meta["phx_ref"];
        leaves = presenceOf(member->presenceKey, member->meta);
    }
    member->meta = meta;
    sendDiffLocked(presenceOf(member->presenceKey, meta), std::move(leaves));
    return true;
}

void Topic::untrack(std::uint64_t id) {
    const std::lock_guard lock(mutex_);
    Member* member = findLocked(id);
    if (member == nullptr || member->meta.is_null())
        return;
    nlohmann::json leaves = presenceOf(member->presenceKey, member->meta);
    member->meta = nullptr;
    sendDiffLocked(nlohmann::json::object(), std::move(leaves));
}

Membership Hub::join(const std::string& topicName, const std::shared_ptr<Subscriber>& subscriber,
                     JoinOptions options,
                     const std::function<void(const nlohmann::json&)>& onJoined) {
    for (;;) {
        std::shared_ptr<Topic> topic;
        {
            const std::lock_guard hubLock(mutex_);
            auto& entry = topics_[topicName];
            if (!entry || entry->closed_)
                entry = std::make_shared<Topic>(topicName);
            topic = entry;
        }
        const std::lock_guard topicLock(topic->mutex_);
        // Its last member left between the two locks: join the topic that replaces it.
        if (topic->closed_)
            continue;
        const std::uint64_t id = nextMember_++;
        topic->members_.push_back(Topic::Member{id, subscriber, std::move(options.presenceKey),
                                                options.broadcastSelf, nullptr});
        onJoined(topic->presenceStateLocked());
        return Membership{topic, id};
    }
}

void Hub::leave(const Membership& membership) {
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
        const Topic::Member gone = std::move(*found);
        topic.members_.erase(found);
        if (!gone.meta.is_null())
            topic.sendDiffLocked(nlohmann::json::object(), presenceOf(gone.presenceKey, gone.meta));
        if (!topic.members_.empty())
            return;
        topic.closed_ = true;
    }
    const std::lock_guard hubLock(mutex_);
    const auto entry = topics_.find(topic.name());
    if (entry != topics_.end() && entry->second == membership.topic)
        topics_.erase(entry);
}

std::size_t Hub::topicCount() const {
    const std::lock_guard lock(mutex_);
    return topics_.size();
}

} // namespace thrumlet::server
