// SPDX-License-Identifier: MIT
#include "core/channel_socket.h"
#include "recording_subscriber.h"

#include <future>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace thrumlet::server;
using nlohmann::json;

namespace {

const std::string topic = "realtime:thrumlet-ABCDEF";

// One member: a subscriber and the socket logic in front of it.
struct Member {
    explicit Member(
        Hub& hub, ProtocolVersion version = ProtocolVersion::v1,
        std::function<bool(const std::string&)> allowJoin = [](const std::string&) { return true; })
        : subscriber(std::make_shared<RecordingSubscriber>(version)),
          socket(hub, subscriber, std::move(allowJoin)) {}

    void send(const json& message) { socket.handleText(message.dump()); }
    void join(const std::string& key, bool self = false, bool ack = false,
              const std::string& ref = "1", const std::string& name = topic) {
        send({{"topic", name},
              {"event", "phx_join"},
              {"payload",
               {{"config",
                 {{"broadcast", {{"self", self}, {"ack", ack}}}, {"presence", {{"key", key}}}}}}},
              {"ref", ref}});
    }
    void track(const json& meta, const std::string& ref = "9") {
        send({{"topic", topic},
              {"event", "presence"},
              {"payload", {{"type", "presence"}, {"event", "track"}, {"payload", meta}}},
              {"ref", ref}});
    }
    void thump(const std::string& ref = "5") {
        send({{"topic", topic},
              {"event", "broadcast"},
              {"payload", {{"type", "broadcast"}, {"event", "thump"}, {"payload", json::object()}}},
              {"ref", ref}});
    }
    std::vector<json> take() { return subscriber->takeMessages(); }

    std::shared_ptr<RecordingSubscriber> subscriber;
    ChannelSocket socket;
};

json reply(const std::string& status, const json& response, const json& ref,
           const std::string& name = topic) {
    return {{"topic", name},
            {"event", "phx_reply"},
            {"payload", {{"status", status}, {"response", response}}},
            {"ref", ref}};
}

json event(const std::string& name, const json& payload) {
    return {{"topic", topic}, {"event", name}, {"payload", payload}, {"ref", nullptr}};
}

// The metas a diff or state lists under key, without their phx_ref values.
std::string metaRef(const json& presence, const std::string& key, std::size_t index = 0) {
    return presence.at(key).at("metas").at(index).at("phx_ref").get<std::string>();
}

} // namespace

TEST(ChannelJoin, RepliesOkThenSendsPresenceStateWithOthersTracked) {
    Hub hub;
    Member alice(hub), bob(hub);
    alice.join("alice");
    alice.track({{"name", "Alice"}, {"state", "active"}});
    alice.take();

    bob.join("bob", false, false, "7");
    const auto got = bob.take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], reply("ok", {{"postgres_changes", json::array()}}, "7"));
    EXPECT_EQ(got[1]["event"], "presence_state");
    const json& state = got[1]["payload"];
    EXPECT_EQ(state.size(), 1u);
    EXPECT_EQ(state["alice"]["metas"][0]["name"], "Alice");
    EXPECT_TRUE(state["alice"]["metas"][0]["phx_ref"].is_string());
}

TEST(ChannelJoin, RefusalsCarryAReason) {
    Hub hub;
    Member member(hub);
    member.join("k", false, false, "1", "not-realtime");
    auto got = member.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["payload"]["status"], "error");
    EXPECT_TRUE(got[0]["payload"]["response"]["reason"].is_string());

    for (int i = 0; i < 100; ++i)
        member.join("k", false, false, std::to_string(i), "realtime:t" + std::to_string(i));
    member.take();
    member.join("k", false, false, "x", "realtime:one-too-many");
    got = member.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["payload"]["status"], "error");
    EXPECT_TRUE(got[0]["payload"]["response"].contains("reason"));

    Member limited(hub, ProtocolVersion::v1, [](const std::string&) { return false; });
    limited.join("k");
    got = limited.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["payload"]["status"], "error");
}

TEST(ChannelJoin, RejoiningClosesTheOldJoinFirst) {
    Hub hub;
    Member alice(hub), bob(hub);
    bob.join("bob");
    alice.join("alice", false, false, "1");
    alice.track({{"state", "active"}});
    bob.take();
    alice.take();

    alice.join("alice", false, false, "4");
    const auto got = alice.take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]["event"], "phx_close");
    EXPECT_EQ(got[0]["ref"], "1");
    EXPECT_EQ(got[1], reply("ok", {{"postgres_changes", json::array()}}, "4"));
    EXPECT_EQ(got[2]["event"], "presence_state");
    // The others saw the old presence leave.
    const auto seen = bob.take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0]["payload"]["leaves"].contains("alice"));
}

TEST(ChannelMessages, HeartbeatUnmatchedTopicAndLeave) {
    Hub hub;
    Member member(hub);
    member.send(
        {{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", json::object()}, {"ref", "3"}});
    EXPECT_EQ(member.take(), (std::vector<json>{reply("ok", json::object(), "3", "phoenix")}));

    member.thump("4");
    EXPECT_EQ(member.take(),
              (std::vector<json>{reply("error", {{"reason", "unmatched topic"}}, "4")}));

    member.join("k");
    member.take();
    member.send(
        {{"topic", topic}, {"event", "phx_leave"}, {"payload", json::object()}, {"ref", "8"}});
    const auto got = member.take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], reply("ok", json::object(), "8"));
    EXPECT_EQ(got[1]["event"], "phx_close");
    EXPECT_EQ(hub.topicCount(), 0u);
}

TEST(ChannelMessages, MalformedFramesAndUnknownEventsChangeNothing) {
    Hub hub;
    Member member(hub);
    member.join("k");
    member.take();
    for (
        const char* frame :
        {"", "{", "[]", "null", R"({"topic":1})",
         R"({"topic":"realtime:thrumlet-ABCDEF","event":"whatever","payload":{},"ref":"1"})",
         R"({"topic":"realtime:thrumlet-ABCDEF","event":"broadcast","payload":[],"ref":"1"})",
         R"({"topic":"realtime:thrumlet-ABCDEF","event":"presence","payload":{"event":"dance"},"ref":"1"})"})
        member.socket.handleText(frame);
    member.socket.handleBinary("\x03garbage");
    EXPECT_TRUE(member.take().empty());
}

TEST(ChannelBroadcast, ReachesOthersUnchangedAndSelfOnlyWhenAsked) {
    Hub hub;
    Member quiet(hub), echoing(hub), other(hub);
    quiet.join("quiet", false, true);
    echoing.join("echo", true);
    other.join("other");
    quiet.take();
    echoing.take();
    other.take();

    const json payload{{"type", "broadcast"}, {"event", "thump"}, {"payload", json::object()}};
    quiet.thump("5");
    EXPECT_EQ(quiet.take(), (std::vector<json>{reply("ok", json::object(), "5")})); // ack only
    EXPECT_EQ(echoing.take(), (std::vector<json>{event("broadcast", payload)}));
    EXPECT_EQ(other.take(), (std::vector<json>{event("broadcast", payload)}));

    echoing.thump("6");
    EXPECT_EQ(echoing.take(), (std::vector<json>{event("broadcast", payload)}));
    EXPECT_EQ(quiet.take().size(), 1u);
}

TEST(ChannelBroadcast, BinaryPushReachesVersionOneAsJsonAndBinaryReadersAsBinary) {
    Hub hub;
    Member v1(hub), plainV2(hub, ProtocolVersion::v2), sender(hub, ProtocolVersion::v2);
    v1.join("a");
    plainV2.socket.handleText(
        R"(["1","1","realtime:thrumlet-ABCDEF","phx_join",{"config":{"broadcast":{"self":true}}}])");
    sender.socket.handleText(
        R"(["3","3","realtime:thrumlet-ABCDEF","phx_join",{"config":{"broadcast":{"self":true}}}])");
    v1.take();
    plainV2.take();
    sender.take();

    sender.socket.handleBinary(
        encodeBroadcastPush({"3", "4", topic, "thump", "", PayloadEncoding::json, R"({"n":1})"}));
    const json expected{{"type", "broadcast"}, {"event", "thump"}, {"payload", {{"n", 1}}}};
    EXPECT_EQ(v1.take(), (std::vector<json>{event("broadcast", expected)}));
    EXPECT_EQ(plainV2.take(),
              (std::vector<json>{json::array({nullptr, nullptr, topic, "broadcast", expected})}));
    const auto own = sender.subscriber->takeFrames();
    ASSERT_EQ(own.size(), 1u);
    ASSERT_TRUE(own[0].binary);
    const auto decoded = decodeUserBroadcast(*own[0].bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->topic, topic);
    EXPECT_EQ(decoded->userEvent, "thump");
    EXPECT_EQ(decoded->payload, R"({"n":1})");

    // A binary payload cannot be shown as JSON: only binary readers get it.
    sender.socket.handleBinary(
        encodeBroadcastPush({"3", "5", topic, "raw", "", PayloadEncoding::binary, "\x01"}));
    EXPECT_TRUE(v1.take().empty());
    EXPECT_EQ(sender.subscriber->takeFrames().size(), 1u);
}

TEST(ChannelPresence, TrackUpdateUntrackAndLeaveProduceDiffs) {
    Hub hub;
    Member alice(hub), bob(hub);
    alice.join("alice");
    bob.join("bob");
    alice.take();
    bob.take();

    alice.track({{"name", "Alice"}, {"state", "active"}});
    auto seen = bob.take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["event"], "presence_diff");
    const std::string first = metaRef(seen[0]["payload"]["joins"], "alice");
    EXPECT_EQ(seen[0]["payload"]["leaves"], json::object());
    auto own = alice.take();
    ASSERT_EQ(own.size(), 2u); // the diff goes to the tracker too, then the reply
    EXPECT_EQ(own[1], reply("ok", json::object(), "9"));

    alice.track({{"name", "Alice"}, {"state", "active"}});
    EXPECT_TRUE(bob.take().empty()); // identical: nothing changes
    EXPECT_EQ(alice.take().size(), 1u);

    alice.track({{"name", "Alice"}, {"state", "away"}});
    seen = bob.take();
    ASSERT_EQ(seen.size(), 1u);
    const json& joins = seen[0]["payload"]["joins"];
    EXPECT_EQ(joins["alice"]["metas"][0]["state"], "away");
    EXPECT_EQ(joins["alice"]["metas"][0]["phx_ref_prev"], first);
    EXPECT_NE(metaRef(joins, "alice"), first);
    EXPECT_EQ(metaRef(seen[0]["payload"]["leaves"], "alice"), first);
    alice.take();

    alice.send({{"topic", topic},
                {"event", "presence"},
                {"payload", {{"type", "presence"}, {"event", "untrack"}}},
                {"ref", "11"}});
    seen = bob.take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["payload"]["joins"], json::object());
    EXPECT_TRUE(seen[0]["payload"]["leaves"].contains("alice"));
    EXPECT_EQ(alice.take().back(), reply("ok", json::object(), "11"));

    bob.track({{"state", "active"}});
    alice.take();
    bob.socket.leaveAll();
    seen = alice.take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0]["payload"]["leaves"].contains("bob"));
}

TEST(ChannelPresence, SameKeyTwiceKeepsTwoMetasAndMissingKeyGetsOne) {
    Hub hub;
    Member first(hub), second(hub), keyless(hub);
    first.join("same");
    second.join("same");
    first.track({{"state", "active"}});
    second.track({{"state", "away"}});
    keyless.send(
        {{"topic", topic}, {"event", "phx_join"}, {"payload", json::object()}, {"ref", "1"}});
    keyless.track({{"state", "active"}});
    const auto got = keyless.take();
    ASSERT_GE(got.size(), 3u);
    const json& state = got[1]["payload"];
    EXPECT_EQ(state["same"]["metas"].size(), 2u);
    const json& diff = got[2]["payload"]["joins"];
    ASSERT_EQ(diff.size(), 1u);
    EXPECT_EQ(diff.begin().key().size(), 36u); // a fresh UUID
}

TEST(ChannelPresence, TrackRefusesANonObjectMeta) {
    Hub hub;
    Member member(hub);
    member.join("k");
    member.take();
    member.track(json::array({1, 2}));
    const auto got = member.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["payload"]["status"], "error");
}

TEST(ChannelRobustness, MutatedAndTruncatedFramesNeverBreakTheSocket) {
    Hub hub;
    Member v1(hub), v2(hub, ProtocolVersion::v2);
    v1.join("k");
    v2.socket.handleText(R"(["1","1","realtime:thrumlet-ABCDEF","phx_join",{"config":{}}])");
    const std::vector<std::string> seeds = {
        json{{"topic", topic},
             {"event", "phx_join"},
             {"payload", {{"config", {{"presence", {{"key", "x"}}}}}}},
             {"ref", "1"}}
            .dump(),
        json{{"topic", topic},
             {"event", "presence"},
             {"payload", {{"type", "presence"}, {"event", "track"}, {"payload", {{"a", "b"}}}}},
             {"ref", "2"}}
            .dump(),
        json{{"topic", topic},
             {"event", "broadcast"},
             {"payload", {{"type", "broadcast"}, {"event", "thump"}, {"payload", json::object()}}},
             {"ref", "3"}}
            .dump(),
        R"(["1","4","realtime:thrumlet-ABCDEF","phx_leave",{}])",
        encodeBroadcastPush({"1", "5", topic, "thump", R"({"m":1})", PayloadEncoding::json, "{}"}),
    };
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string frame = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits && !frame.empty(); ++e) {
            const std::size_t at = random() % frame.size();
            switch (random() % 3) {
            case 0:
                frame[at] = static_cast<char>(random() % 256);
                break;
            case 1:
                frame.resize(at);
                break;
            default:
                frame.insert(at, 1, "{}[]\",:\x03\x00"[random() % 10]);
                break;
            }
        }
        for (Member* member : {&v1, &v2}) {
            member->socket.handleText(frame);
            member->socket.handleBinary(frame);
        }
    }
    v1.subscriber->takeFrames();
    v1.send({{"topic", "phoenix"},
             {"event", "heartbeat"},
             {"payload", json::object()},
             {"ref", "alive"}});
    EXPECT_EQ(v1.take(), (std::vector<json>{reply("ok", json::object(), "alive", "phoenix")}));
}

TEST(ChannelBounds, OversizedFieldsAreRefusedWithoutBeingEchoed) {
    Hub hub;
    Member alice(hub);
    alice.join("alice");
    alice.take();
    const std::string huge(60 * 1024, 'r');
    struct Case {
        json frame;
        const char* reason;
    };
    const Case cases[] = {
        {{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", json::object()}, {"ref", huge}},
         "refs are limited to 64 bytes"},
        {{{"topic", "realtime:" + huge}, {"event", "x"}, {"payload", json::object()}, {"ref", "1"}},
         "topics and events are limited to 255 bytes"},
        {{{"topic", topic}, {"event", huge}, {"payload", json::object()}, {"ref", "1"}},
         "topics and events are limited to 255 bytes"},
    };
    for (const Case& c : cases) {
        alice.send(c.frame);
        const auto sent = alice.take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], reply("error", {{"reason", c.reason}}, nullptr, "phoenix"));
    }
    Member binary(hub, ProtocolVersion::v2);
    binary.socket.handleText(
        json::array({"1", "1", topic, "phx_join", {{"config", json::object()}}}).dump());
    binary.take();
    binary.socket.handleBinary(encodeBroadcastPush(
        {"1", std::string(200, 'r'), topic, "e", "", PayloadEncoding::json, "{}"}));
    const auto refused = binary.take();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0][4]["response"]["reason"], "refs are limited to 64 bytes");

    Member keyed(hub);
    keyed.join(std::string(129, 'k'));
    EXPECT_EQ(keyed.take().at(0),
              reply("error", {{"reason", "presence keys are limited to 128 bytes"}}, "1"));
    alice.track({{"name", std::string(2100, 'n')}});
    EXPECT_EQ(alice.take().at(0),
              reply("error", {{"reason", "a presence meta is limited to 2048 bytes"}}, "9"));
}

TEST(ChannelBounds, PresenceStateHoldsAtMostMaxPresences) {
    Hub hub;
    std::vector<std::unique_ptr<Member>> members;
    for (std::size_t i = 0; i <= Topic::maxPresences; ++i) {
        members.push_back(std::make_unique<Member>(hub));
        members.back()->join("m" + std::to_string(i));
        members.back()->track({{"state", "active"}});
    }
    EXPECT_EQ(members.back()->take().back(),
              reply("error", {{"reason", "too many presences on this channel"}}, "9"));
    // A member already present may still change its meta.
    members.front()->take();
    members.front()->track({{"state", "away"}});
    EXPECT_EQ(members.front()->take().back(), reply("ok", json::object(), "9"));

    Member late(hub);
    late.join("late");
    const auto state = late.take().at(1);
    EXPECT_EQ(state["payload"].size(), Topic::maxPresences);
}

TEST(HubLocking, AJoinDoesNotWaitForAnotherTopic) {
    Hub hub;
    const auto slow = std::make_shared<RecordingSubscriber>();
    const auto quick = std::make_shared<RecordingSubscriber>();
    std::promise<void> inside;
    std::promise<void> release;
    std::atomic<bool> releasedByTimeout{false};
    std::thread busy([&] {
        hub.join("realtime:big", slow, {"slow", false}, [&](const json&) {
            // Stands in for encoding a large presence state.
            inside.set_value();
            if (release.get_future().wait_for(std::chrono::seconds(3)) != std::future_status::ready)
                releasedByTimeout = true;
        });
    });
    inside.get_future().wait();
    hub.join("realtime:other", quick, {"quick", false}, [](const json&) {});
    release.set_value();
    busy.join();
    EXPECT_FALSE(releasedByTimeout) << "the second join waited for the first topic";
}

TEST(HubLocking, ConcurrentJoinsAndLeavesOfOneTopicEndInOneTopic) {
    Hub hub;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&hub, t] {
            const auto subscriber = std::make_shared<RecordingSubscriber>();
            for (int i = 0; i < 300; ++i)
                hub.leave(hub.join(topic, subscriber, {"k" + std::to_string(t), false},
                                   [](const json&) {}));
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(hub.topicCount(), 0u);
    Member alice(hub), bob(hub);
    alice.join("alice");
    bob.join("bob");
    alice.take();
    bob.thump();
    EXPECT_EQ(alice.take().size(), 1u);
    EXPECT_EQ(hub.topicCount(), 1u);
}

TEST(ChannelNumbers, AJoinWithAnOutOfRangeNumberGetsAnErrorReply) {
    Hub hub;
    Member alice(hub);
    alice.socket.handleText(R"({"topic":")" + topic +
                            R"(","event":"phx_join","payload":{"config":{"x":1e400}},"ref":"4"})");
    EXPECT_EQ(alice.take(),
              (std::vector<json>{
                  reply("error", {{"reason", "a number in the message is out of range"}}, "4")}));
}
