// SPDX-License-Identifier: MIT
#include "core/channel_socket.h"

#include "core/bounded_json.h"
#include "core/presence_ids.h"

namespace thrumlet::server {
namespace {

// Serves the channel protocol for one connection. handleText and handleBinary check the limits,
// decode the frame, look its topic up in joined_ and pass the work to the hub or the topic;
// answers leave through reply, send and sendTo. joined_ holds each topic's hub membership with the
// ref that named its join: join adds entries, leave and leaveAll give the membership back and
// remove them. Apart from heartbeats and joins, a message needs such an entry. Text and binary
// broadcasts both become a BroadcastContent before they reach the topic.
constexpr std::string_view topicPrefix = "realtime:";
constexpr std::size_t maxTopicBytes = 255;
constexpr std::size_t maxEventBytes = 255;
constexpr std::size_t maxRefBytes = 64;
constexpr std::size_t maxPresenceKeyBytes = 128;
constexpr std::size_t maxMetaBytes = 2048;
constexpr const char* tooDeep = "JSON nested more than 32 levels deep";
static_assert(maxJsonDepth == 32, "the reason above names the limit");

// A missing section, a missing name and a value that is not a boolean all count as false:
// {"broadcast":{"ack":1}} does not turn ack on.
bool flag(const nlohmann::json& object, const char* section, const char* name) {
    const auto part = object.find(section);
    if (part == object.end() || !part->is_object())
        return false;
    const auto value = part->find(name);
    return value != part->end() && value->is_boolean() && value->get<bool>();
}

bool oversizedRef(const nlohmann::json& ref) {
    return ref.is_string() && ref.get_ref<const std::string&>().size() > maxRefBytes;
}

// Fields that every reply would echo are bounded before anything is echoed.
const char* oversizedField(const Message& message) {
    if (oversizedRef(message.ref) || oversizedRef(message.joinRef))
        return "refs are limited to 64 bytes";
    if (message.topic.size() > maxTopicBytes || message.event.size() > maxEventBytes)
        return "topics and events are limited to 255 bytes";
    return nullptr;
}

// A key that is absent, empty or not a string is replaced by a generated one, so the result does
// not depend on the client sending a usable key.
std::string presenceKeyOf(const nlohmann::json& config) {
    if (const auto presence = config.find("presence");
        presence != config.end() && presence->is_object()) {
        if (const auto key = presence->find("key");
            key != presence->end() && key->is_string() && !key->get<std::string>().empty())
            return key->get<std::string>();
    }
    return newPresenceKey();
}

// Kept outside the class so that the callback in join can answer with nothing but the subscriber,
// even after the socket is gone.
void sendTo(Subscriber& subscriber, const Message& message) {
    subscriber.send(
        Frame{std::make_shared<const std::string>(encodeTextFrame(message, subscriber.version())),
              false});
}

nlohmann::json reason(const char* text) {
    return {{"reason", text}};
}

// Leaves the binary form's topic empty, because the payload does not name it; handleText fills it
// in. Whenever a value is returned, binary is set. {"type":"broadcast","event":"move"} gets the
// binary payload {}.
std::optional<BroadcastContent> contentFromText(const nlohmann::json& payload) {
    if (!payload.is_object())
        return std::nullopt;
    const auto type = payload.find("type");
    const auto event = payload.find("event");
    if (type == payload.end() || *type != "broadcast" || event == payload.end() ||
        !event->is_string())
        return std::nullopt;
    BroadcastContent content{payload, std::nullopt};
    const auto userPayload = payload.find("payload");
    // The replace handler swaps invalid UTF-8 for a replacement character, where the default would
    // throw.
    content.binary = UserBroadcast{
        "", event->get<std::string>(), "", PayloadEncoding::json,
        userPayload == payload.end()
            ? std::string("{}")
            : userPayload->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
    return content;
}

// The binary form is always present. The text form stays null unless the payload is declared as
// JSON and parses within the depth limit.
BroadcastContent contentFromBinary(const BroadcastPush& push) {
    BroadcastContent content{nullptr, UserBroadcast{push.topic, push.userEvent, push.metadata,
                                                    push.encoding, push.payload}};
    if (push.encoding != PayloadEncoding::json)
        return content;
    auto userPayload = parseBoundedJson(push.payload);
    if (!userPayload)
        return content;
    nlohmann::json text{
        {"type", "broadcast"}, {"event", push.userEvent}, {"payload", std::move(*userPayload)}};
    if (!push.metadata.empty()) {
        auto meta = parseBoundedJson(push.metadata);
        // Metadata that is not a JSON object is left out of the text form only; the binary form
        // carries it unchanged.
        if (meta && meta->is_object())
            text["meta"] = std::move(*meta);
    }
    content.textPayload = std::move(text);
    return content;
}

} // namespace

// The socket does not own the subscriber: the reference serves direct replies, so the subscriber
// must outlive the socket, while work that may finish later gets the weak pointer. The hub must
// outlive the socket too, since the destructor still calls it.
ChannelSocket::ChannelSocket(Hub& hub, const std::shared_ptr<Subscriber>& subscriber,
                             std::function<bool(const std::string& topic)> allowJoin)
    : hub_(hub), subscriber_(*subscriber), weakSubscriber_(subscriber),
      allowJoin_(std::move(allowJoin)) {}

ChannelSocket::~ChannelSocket() {
    leaveAll();
}

// Can be called more than once: the map is empty afterwards, so the destructor does not leave a
// membership a second time.
void ChannelSocket::leaveAll() {
    for (auto& [topic, joined] : joined_)
        hub_.leave(joined.membership);
    joined_.clear();
}

void ChannelSocket::handleText(std::string_view text) {
    // Depth is checked before decoding, so no ref is known yet and the answer goes to the
    // "phoenix" topic with null refs.
    if (!withinJsonDepth(text)) {
        reply(nullptr, nullptr, "phoenix", "error", reason(tooDeep));
        return;
    }
    const auto message = decodeTextFrame(text, subscriber_.version());
    if (!message) {
        refuseOutOfRange(text);
        return;
    }
    // Answered without the frame's own refs and topic, since these may be the very fields that are
    // too long to echo.
    if (const char* refusal = oversizedField(*message)) {
        reply(nullptr, nullptr, "phoenix", "error", reason(refusal));
        return;
    }
    if (message->event == "heartbeat" && message->topic == "phoenix") {
        reply(nullptr, message->ref, message->topic, "ok", nlohmann::json::object());
        return;
    }
    // Must come before the lookup below, because a first join has no entry yet.
    if (message->event == "phx_join") {
        join(*message);
        return;
    }
    const auto found = joined_.find(message->topic);
    if (found == joined_.end()) {
        reply(message->joinRef, message->ref, message->topic, "error", reason("unmatched topic"));
        return;
    }
    // This refers into joined_, and leave erases the entry, so it must not be used after that
    // call.
    Joined& joined = found->second;
    if (message->event == "phx_leave")
        leave(*message, joined);
    else if (message->event == "broadcast") {
        if (const auto content = contentFromText(message->payload)) {
            // A copy, because the content is const and its binary form still lacks the topic.
            BroadcastContent withTopic = *content;
            withTopic.binary->topic = message->topic;
            broadcast(joined, message->ref, withTopic);
        }
    } else if (message->event == "presence")
        presence(*message, joined);
}

// A frame that only fails for a number beyond a double's range is answered, to its own ref,
// rather than dropped without a word.
void ChannelSocket::refuseOutOfRange(std::string_view text) {
    // Nothing to replace means the frame failed for some other reason, and it gets no answer.
    const auto repaired = withOverflowingNumbersAsNull(text);
    if (!repaired)
        return;
    const auto message = decodeTextFrame(*repaired, subscriber_.version());
    if (!message || oversizedField(*message))
        return;
    // The repaired message only supplies the refs and topic for this answer; it is not acted on,
    // as its nulls are not what the client sent.
    reply(message->joinRef, message->ref, message->topic, "error",
          reason("a number in the message is out of range"));
}

void ChannelSocket::handleBinary(std::string_view bytes) {
    if (subscriber_.version() != ProtocolVersion::v2)
        return;
    const auto push = decodeBroadcastPush(bytes);
    if (!push)
        return;
    if (push->ref.size() > maxRefBytes || push->joinRef.size() > maxRefBytes) {
        reply(nullptr, nullptr, "phoenix", "error", reason("refs are limited to 64 bytes"));
        return;
    }
    const auto found = joined_.find(push->topic);
    if (found == joined_.end()) {
        // The binary header has no null, so an empty ref stands for a missing one and is answered
        // as null.
        reply(push->joinRef.empty() ? nlohmann::json() : nlohmann::json(push->joinRef),
              push->ref.empty() ? nlohmann::json() : nlohmann::json(push->ref), push->topic,
              "error", reason("unmatched topic"));
        return;
    }
    const nlohmann::json ref = push->ref.empty() ? nlohmann::json() : nlohmann::json(push->ref);
    // Checked here so that the sender hears of it; contentFromBinary would merely leave out the
    // text form or its meta. A payload that is not JSON has no depth to check.
    if (!withinJsonDepth(push->metadata) ||
        (push->encoding == PayloadEncoding::json && !withinJsonDepth(push->payload))) {
        reply(found->second.joinRef, ref, push->topic, "error", reason(tooDeep));
        return;
    }
    // Marked before the broadcast goes out, so it already holds if the sender's own message comes
    // back to it.
    subscriber_.markReadsBinaryBroadcasts();
    broadcast(found->second, ref, contentFromBinary(*push));
}

void ChannelSocket::join(const Message& message) {
    const std::string& topic = message.topic;
    if (topic.size() > maxTopicBytes || topic.compare(0, topicPrefix.size(), topicPrefix) != 0) {
        reply(message.joinRef, message.ref, topic, "error",
              reason("topics must start with \"realtime:\" and be at most 255 bytes"));
        return;
    }
    // A second join replaces the first. The close carries the old join's ref, which tells the
    // client which join ended. Doing this before the count below lets a client at the limit rejoin
    // a topic it holds; if a later check refuses the join, the topic stays left.
    if (const auto old = joined_.find(topic); old != joined_.end()) {
        hub_.leave(old->second.membership);
        send(Message{old->second.joinRef, old->second.joinRef, topic, "phx_close",
                     nlohmann::json::object()});
        joined_.erase(old);
    }
    if (joined_.size() >= maxTopics) {
        reply(message.joinRef, message.ref, topic, "error",
              reason("too many channels on one connection"));
        return;
    }
    // Asked only once the topic and the count have passed, so joins refused above do not reach it.
    if (!allowJoin_(topic)) {
        constexpr const char* tooMany = "too many joins from this address, try again later";
        reply(message.joinRef, message.ref, topic, "error", reason(tooMany));
        // A client rejoins only on a new connection; kept open by its heartbeats, this one
        // would stay refused for good.
        subscriber_.closeToRetryLater(tooMany);
        return;
    }
    // Stands in for a missing config: both flags are then false and the presence key is generated.
    // It is a named local because config keeps a pointer to it.
    const nlohmann::json noConfig = nlohmann::json::object();
    const nlohmann::json* config = &noConfig;
    if (message.payload.is_object()) {
        const auto found = message.payload.find("config");
        if (found != message.payload.end() && found->is_object())
            config = &*found;
    }
    std::string presenceKey = presenceKeyOf(*config);
    if (presenceKey.size() > maxPresenceKeyBytes) {
        reply(message.joinRef, message.ref, topic, "error",
              reason("presence keys are limited to 128 bytes"));
        return;
    }
    // Without a join_ref (vsn 1.0.0) the join's own ref names the join.
    Joined joined{message.joinRef.is_null() ? message.ref : message.joinRef,
                  {},
                  flag(*config, "broadcast", "ack")};
    // The answer may come later from another thread (a cluster asks the other nodes first),
    // so it holds only what it sends and the subscriber, weakly.
    joined.membership = hub_.join(
        topic, weakSubscriber_.lock(),
        JoinOptions{std::move(presenceKey), flag(*config, "broadcast", "self")},
        [subscriber = weakSubscriber_, joinRef = message.joinRef, ref = message.ref,
         topic](const nlohmann::json& presenceState) {
            // Holds the subscriber for both sends; if the connection has ended, the answer is
            // dropped.
            const auto member = subscriber.lock();
            if (!member)
                return;
            sendTo(*member,
                   Message{joinRef,
                           ref,
                           topic,
                           "phx_reply",
                           {{"status", "ok"},
                            {"response", {{"postgres_changes", nlohmann::json::array()}}}}});
            // Sent after the ok reply, so the client knows it has joined before it gets the state.
            // The ref is null because this answers no request.
            sendTo(*member, Message{joinRef, nullptr, topic, "presence_state", presenceState});
        });
    // The insert cannot meet an existing entry, as an earlier join of this topic was erased above.
    joined_.emplace(topic, std::move(joined));
}

void ChannelSocket::leave(const Message& message, Joined& joined) {
    // Copied because erasing the entry destroys joined, and both messages below still need the
    // ref.
    const nlohmann::json joinRef = joined.joinRef;
    hub_.leave(joined.membership);
    joined_.erase(message.topic);
    reply(joinRef, message.ref, message.topic, "ok", nlohmann::json::object());
    send(Message{joinRef, message.ref, message.topic, "phx_close", nlohmann::json::object()});
}

void ChannelSocket::broadcast(Joined& joined, const nlohmann::json& ref,
                              const BroadcastContent& content) {
    joined.membership.topic->broadcast(joined.membership.member, content);
    // Only members that asked for ack at join get this reply. It follows the hand-over to the
    // topic and does not say that anyone received the message.
    if (joined.ack)
        reply(joined.joinRef, ref, joined.membership.topic->name(), "ok", nlohmann::json::object());
}

void ChannelSocket::presence(const Message& message, Joined& joined) {
    if (!message.payload.is_object())
        return;
    const auto event = message.payload.find("event");
    if (event == message.payload.end() || !event->is_string())
        return;
    Topic& topic = *joined.membership.topic;
    if (*event == "track") {
        const auto meta = message.payload.find("payload");
        if (meta == message.payload.end() || !meta->is_object()) {
            reply(joined.joinRef, message.ref, message.topic, "error",
                  reason("a presence meta must be an object"));
            return;
        }
        // The limit applies to the compact serialised form, not to the bytes the client sent: {
        // "a" : 1 } counts as the 7 bytes of {"a":1}.
        if (meta->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size() >
            maxMetaBytes) {
            reply(joined.joinRef, message.ref, message.topic, "error",
                  reason("a presence meta is limited to 2048 bytes"));
            return;
        }
        // The topic itself decides whether there is room; false means the meta was not taken.
        if (!topic.track(joined.membership.member, *meta)) {
            reply(joined.joinRef, message.ref, message.topic, "error",
                  reason("too many presences on this channel"));
            return;
        }
    } else if (*event == "untrack") {
        // Answered with ok below whether or not the member had tracked anything.
        topic.untrack(joined.membership.member);
    } else {
        return;
    }
    reply(joined.joinRef, message.ref, message.topic, "ok", nlohmann::json::object());
}

// Wraps the response in the phx_reply envelope. Callers pass nullptr for a ref they do not have,
// which becomes JSON null.
void ChannelSocket::reply(const nlohmann::json& joinRef, const nlohmann::json& ref,
                          const std::string& topic, const char* status, nlohmann::json response) {
    send(Message{
        joinRef, ref, topic, "phx_reply", {{"status", status}, {"response", std::move(response)}}});
}

void ChannelSocket::send(const Message& message) {
    sendTo(subscriber_, message);
}

} // namespace thrumlet::server
