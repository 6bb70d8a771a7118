// SPDX-License-Identifier: MIT
// The hub with a topic bus: joins wait for the other nodes' presence, local changes go out.
#include "core/channel_socket.h"
#include "recording_subscriber.h"

#include <gtest/gtest.h>

using namespace thrumlet::server;
using nlohmann::json;

namespace {

// Drives a Hub from both sides: clients are sockets fed JSON text, and the other nodes are played
// by calling the hub directly with their presence or broadcasts. What the hub does in return shows
// up as lines in the bus's list of calls or as messages in a member's subscriber, and the tests
// compare these in order. Each test declares the bus before the hub and the hub before its
// members, so that destruction runs the other way and a leaving member still finds both alive.
const std::string topic = "realtime:thrumlet-ABCDEF";

// Keeps what the hub told it.
class RecordingBus : public TopicBus {
public:
    void open(const std::string& name) override { calls.push_back("open " + name); }
    void close(const std::string& name) override { calls.push_back("close " + name); }
    void broadcast(const std::string&, const BroadcastContent& content) override {
        // Records the event inside the payload, such as "thump", which is not the frame's own
        // event, "broadcast".
        calls.push_back("broadcast " + content.textPayload["event"].get<std::string>());
    }
    void presence(const std::string&, std::uint64_t, const std::string& key,
                  const json& meta) override {
        // A null meta stands for a presence that ended, so a track is noted as "presence alice"
        // and its end as "gone alice".
        calls.push_back((meta.is_null() ? "gone " : "presence ") + key);
    }
    std::vector<std::string> calls;
};

// The subscriber is declared ahead of the socket because members are built in declaration order
// and the socket's constructor takes it.
struct Member {
    explicit Member(Hub& hub)
        : subscriber(std::make_shared<RecordingSubscriber>()),
          socket(hub, subscriber, [](const std::string&) { return true; }) {}
    void send(const json& message) { socket.handleText(message.dump()); }
    void join(const std::string& key) {
        send({{"topic", topic},
              {"event", "phx_join"},
              {"payload", {{"config", {{"presence", {{"key", key}}}}}}},
              {"ref", "1"}});
    }
    void track(const json& meta) {
        send({{"topic", topic},
              {"event", "presence"},
              {"payload", {{"type", "presence"}, {"event", "track"}, {"payload", meta}}},
              {"ref", "2"}});
    }
    std::vector<std::string> events() {
        std::vector<std::string> out;
        // Taking the messages also empties the subscriber, so a later call sees just what arrived
        // since.
        for (const json& message : subscriber->takeMessages())
            out.push_back(message["event"]);
        return out;
    }
    std::shared_ptr<RecordingSubscriber> subscriber;
    ChannelSocket socket;
};

} // namespace

TEST(HubWithBus, JoinsWaitForTheOtherNodesAndSeeTheirPresence) {
    RecordingBus bus;
    Hub hub(&bus);
    Member alice(hub);
    alice.join("alice");
    alice.track({{"name", "Alice"}});
    // Until the bus answers, only the track's own reply: no join reply, no presence.
    const auto early = alice.subscriber->takeMessages();
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0]["ref"], "2");
    EXPECT_EQ(bus.calls, (std::vector<std::string>{"open " + topic, "presence alice"}));

    const PresenceEntry bob{"bob", {{"phx_ref", "b1"}, {"name", "Bob"}}};
    // This answer releases the held join. The reply comes first, then a state that merges node-b's
    // bob with the track alice sent while she was waiting.
    hub.replaceRemotePresence(topic, {{"node-b", {{7, bob}}}});
    const auto messages = alice.subscriber->takeMessages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0]["event"], "phx_reply");
    EXPECT_EQ(messages[1]["event"], "presence_state");
    EXPECT_TRUE(messages[1]["payload"].contains("bob"));
    EXPECT_TRUE(messages[1]["payload"].contains("alice"));

    // Later joiners of the same topic need not wait; the remote state is already here.
    Member carol(hub);
    carol.join("carol");
    EXPECT_EQ(carol.events(), (std::vector<std::string>{"phx_reply", "presence_state"}));
    // The change names a node but is given no entries, so node-b's presences are replaced by none
    // and bob leaves.
    RemotePresenceChange gone;
    gone.kind = RemotePresenceChange::Kind::replaceNode;
    gone.node = "node-b";
    hub.applyRemotePresence(topic, gone);
    const auto diff = carol.subscriber->takeMessages();
    ASSERT_EQ(diff.size(), 1u);
    EXPECT_TRUE(diff[0]["payload"]["leaves"].contains("bob"));
}

TEST(HubWithBus, LocalChangesAndBroadcastsGoOutAndTheLastLeaveCloses) {
    RecordingBus bus;
    Hub hub(&bus);
    {
        // No leave message is sent: the end of this block destroys alice, and that alone produces
        // the last two bus calls.
        Member alice(hub);
        alice.join("alice");
        // Lets the held join go on without any remote presence having arrived.
        hub.releaseJoins(topic);
        alice.track({{"name", "Alice"}});
        alice.send(
            {{"topic", topic},
             {"event", "broadcast"},
             {"payload", {{"type", "broadcast"}, {"event", "thump"}, {"payload", json::object()}}},
             {"ref", "3"}});
        // A remote broadcast reaches the local member, and is not sent out again.
        hub.deliverRemoteBroadcast(
            topic, BroadcastContent{
                       {{"type", "broadcast"}, {"event", "hello"}, {"payload", json::object()}},
                       std::nullopt});
        EXPECT_EQ(alice.events().back(), "broadcast");
    }
    // The whole list is compared, so a remote "hello" sent back out would show up here as an extra
    // entry.
    EXPECT_EQ(bus.calls,
              (std::vector<std::string>{"open " + topic, "presence alice", "broadcast thump",
                                        "gone alice", "close " + topic}));
    EXPECT_EQ(hub.topicCount(), 0u);
}
