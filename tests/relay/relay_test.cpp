// SPDX-License-Identifier: MIT
// The relay's protocol and life cycle, in memory on a hand-moved clock.
#include "connection_states.h"
#include "memory_links.h"
#include "relay/device_key.h"
#include "relay/reconnect_backoff.h"
#include "relay/relay.h"
#include "wire_limits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Drives Relay through in-memory channels, calls and timers, so that nothing happens until a test
// delivers a frame, answers a call or moves the clock. A test usually connects, answers the join
// with the reference the relay sent, and then compares the frames, calls and reports that follow.
// Links outlive single relays within a test, so channel indices and recorded calls keep growing
// across make(), and many tests count from a value noted before. The retry rule and the reading of
// receipts are also checked on their own, without a relay.
const QString topic = u"realtime:thrumlet-ABC123"_s;
const QJsonObject joinOk = jsonObject(R"({"status": "ok"})");

// Builds frames to deliver as well as frames to compare with sent ones. An empty ref is left out
// altogether, as in messages that answer nothing.
QJsonObject frame(const QString& event, const QJsonObject& payload, const QString& ref = {}) {
    QJsonObject message{{u"topic"_s, topic}, {u"event"_s, event}, {u"payload"_s, payload}};
    if (!ref.isEmpty())
        message.insert(u"ref"_s, ref);
    return message;
}

QJsonValue rows(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

// Holds the links, one relay at a time and the lists its callbacks fill. Tests with several relays
// create the others themselves from the same links.
class RelayTest : public ::testing::Test {
protected:
    // Heartbeats come every 25 s and the first retry after 3 s. Tests stop 1 ms short of such a
    // time and then step over it, so a change here moves their expectations.
    static constexpr RelayTimings timings{25s, 3s, 60s};

    // Replaces the relay but keeps the links and the lists. The new relay numbers its references
    // from 1 again, while its channel gets the next free index.
    void make(BackendSettings settings = {u"http://127.0.0.1:1"_s, u"test-key"_s}) {
        relay = Relay::create(u"me"_s, std::move(settings), memory.links(), timings);
        relay->onStatus = [this](const ConnectionState& state) { statuses.append(state); };
        relay->onPresence = [this](const PresenceMap& map) { presences.push_back(map); };
        relay->onThumps = [this](const std::vector<Thump>& thumps) {
            deliveries.push_back(thumps);
        };
    }

    // Connects and answers the join on the newest channel.
    void join() {
        relay->connect(u"ABC123"_s);
        const int channel = channels().opened() - 1;
        // The relay accepts only a reply that carries the reference of its own join, which is the
        // first frame on the channel.
        const QString ref = channels().at(channel).sent.front().value(u"ref"_s).toString();
        channels().deliver(channel, frame(u"phx_reply"_s, joinOk, ref));
    }

    // The doorbell of a stored thump.
    void ring() {
        // The payload is empty, so the bell names no row and the relay has to read the mailbox to
        // learn what came.
        channels().deliver(channels().opened() - 1,
                           frame(u"broadcast"_s, jsonObject(R"({"type": "broadcast",
                                                                "event": "thump", "payload": {}})")));
    }

    MemoryChannels& channels() { return *memory.channels; }
    MemoryCalls& calls() { return *memory.calls; }

    // Declared before the relay: members are destroyed in reverse order, so the fixture gives up
    // its relay before the links.
    MemoryLinks memory;
    std::shared_ptr<Relay> relay;
    ConnectionStateList statuses;
    std::vector<PresenceMap> presences;
    std::vector<std::vector<Thump>> deliveries;
};

} // namespace

TEST_F(RelayTest, JoinsThenTracksAndTakesTheMailbox) {
    make();
    // Data tracked before the join is held back and sent right after it, as the frame with
    // reference 2.
    relay->track({{u"name"_s, u"Mac"_s}, {u"state"_s, u"active"_s}});
    relay->connect(u"ABC123"_s);
    EXPECT_EQ(presences, std::vector<PresenceMap>{PresenceMap{}});
    EXPECT_EQ(statuses, ConnectionStateList{connecting});
    ASSERT_EQ(channels().opened(), 1);
    EXPECT_EQ(channels().at(0).url,
              QUrl(u"ws://127.0.0.1:1/realtime/v1/websocket?apikey=test-key&vsn=1.0.0"_s));
    ASSERT_EQ(channels().at(0).sent.size(), 1u) << "nothing but the join before the reply";
    EXPECT_EQ(channels().at(0).sent[0], jsonObject(R"({"topic": "realtime:thrumlet-ABC123",
        "event": "phx_join", "ref": "1",
        "payload": {"config": {"broadcast": {"self": false}, "presence": {"key":
            "2744ccd10c7533bd736ad890f9dd5cab2adb27b07d500b9493f29cdc420cb2e0"}}}})"))
        << "the presence key is the public key of the id \"me\"";
    EXPECT_TRUE(calls().made.empty());

    // The reply carries the reference of the join. It sets off the status, the tracked data and
    // the first read of the mailbox, all before deliver returns.
    channels().deliver(0, frame(u"phx_reply"_s, joinOk, u"1"_s));
    EXPECT_TRUE(relay->joined());
    EXPECT_EQ(statuses, (ConnectionStateList{connecting, connected}));
    ASSERT_EQ(channels().at(0).sent.size(), 2u);
    EXPECT_EQ(channels().at(0).sent[1], jsonObject(R"({"topic": "realtime:thrumlet-ABC123",
        "event": "presence", "ref": "2",
        "payload": {"type": "presence", "event": "track",
                    "payload": {"name": "Mac", "state": "active"}}})"));
    ASSERT_EQ(calls().callsTo(u"peek_thumps"_s).size(), 1u);
    EXPECT_EQ(calls().callsTo(u"peek_thumps"_s)[0].parameters,
              jsonObject(R"({"p_code": "ABC123", "p_me": "me"})"));

    // The rows come in falling order; both the thumps handed on and the ids acknowledged follow
    // rising ids.
    calls().answer(u"peek_thumps"_s, rows(R"([{"id": 2, "pattern": "tap"},
                                             {"id": 1, "pattern": "heartbeat", "from_name": "Dad"}])"));
    EXPECT_EQ(deliveries, (std::vector<std::vector<Thump>>{
                              {{u"heartbeat"_s, u"Dad"_s}, {u"tap"_s, u"Partner"_s}}}));
    ASSERT_EQ(calls().callsTo(u"ack_thumps"_s).size(), 1u);
    EXPECT_EQ(calls().callsTo(u"ack_thumps"_s)[0].parameters,
              jsonObject(R"({"p_code": "ABC123", "p_me": "me", "p_ids": [1, 2]})"));
    EXPECT_TRUE(calls().callsTo(u"take_thumps"_s).empty());

    relay->track({{u"state"_s, u"away"_s}});
    ASSERT_EQ(channels().at(0).sent.size(), 3u) << "tracked at once while joined";
    EXPECT_EQ(channels().at(0).sent[2].value(u"payload"_s),
              QJsonValue(jsonObject(R"({"type": "presence", "event": "track",
                                        "payload": {"state": "away"}})")));
}

TEST_F(RelayTest, RefusedJoinIsReportedOnceAndNotRetried) {
    struct Case {
        const char* reply;
        ConnectionState status;
    };
    // A response that is a string is shown as it is, other values as compact JSON, and a missing
    // one as a question mark. A status that is not the string "ok" counts as a refusal, even true.
    const Case cases[] = {
        {R"({"status": "error", "response": {"reason": "unmatched topic"}})",
         joinFailed(u"{\"reason\":\"unmatched topic\"}"_s)},
        {R"({"status": "error"})", joinFailed(u"?"_s)},
        {R"({"response": "not allowed"})", joinFailed(u"not allowed"_s)},
        {R"({"status": true, "response": 5})", joinFailed(u"5"_s)},
    };
    for (const Case& c : cases) {
        statuses.clear();
        make();
        relay->connect(u"ABC123"_s);
        const int channel = channels().opened() - 1;
        // Reference 1 fits because each case makes a new relay.
        channels().deliver(channel, frame(u"phx_reply"_s, jsonObject(c.reply), u"1"_s));
        // Long enough for the 3 s retry to show itself if one were waiting.
        memory.timers->advance(10s);
        EXPECT_EQ(statuses, (ConnectionStateList{connecting, c.status})) << c.reply;
        EXPECT_FALSE(relay->joined());
        EXPECT_TRUE(channels().isOpen(channel));
        EXPECT_EQ(channels().opened(), channel + 1);
    }
    EXPECT_TRUE(calls().made.empty());
}

TEST_F(RelayTest, TheCauseOfAFailureIsToldUntilAJoinAndANewCodeForgetsIt) {
    using Kind = ConnectionState::Kind;
    // The two helpers differ only in the kind: a problem is first told with the offline status and
    // then again with the attempt that follows.
    const auto down = [](ConnectionProblem problem) {
        return ConnectionState{Kind::offline, {}, problem};
    };
    const auto again = [](ConnectionProblem problem) {
        return ConnectionState{Kind::connecting, {}, problem};
    };
    make();
    relay->connect(u"ABC123"_s);
    channels().fail(0, ConnectionProblem::keyRefused);
    // No retry waits longer than a minute, so this step always brings the next attempt, whatever
    // the number of failures.
    memory.timers->advance(1min);
    channels().fail(1, ConnectionProblem::certificateNotTrusted);
    memory.timers->advance(1min);
    EXPECT_EQ(statuses, (ConnectionStateList{connecting, down(ConnectionProblem::keyRefused),
                                             again(ConnectionProblem::keyRefused),
                                             down(ConnectionProblem::certificateNotTrusted),
                                             again(ConnectionProblem::certificateNotTrusted)}))
        << "each attempt says why the one before failed";

    // A join refused over a limit ends with the server closing the socket.
    channels().deliver(2,
                       frame(u"phx_reply"_s,
                             jsonObject(R"({"status": "error", "response": {"reason": "busy"}})"),
                             channels().at(2).sent.front().value(u"ref"_s).toString()));
    // The closing that follows the refusal arrives as a plain unreachable. It must not cover the
    // more telling cause from the reply, so limited stays.
    channels().fail(2, ConnectionProblem::unreachable);
    EXPECT_EQ(statuses.last(), down(ConnectionProblem::limited));
    memory.timers->advance(1min);
    EXPECT_EQ(statuses.last(), again(ConnectionProblem::limited));

    // The join clears the remembered cause; the failure after it no longer speaks of a limit.
    channels().deliver(
        3, frame(u"phx_reply"_s, joinOk, channels().at(3).sent.front().value(u"ref"_s).toString()));
    EXPECT_EQ(statuses.last(), connected);
    channels().fail(3, ConnectionProblem::unreachable);
    memory.timers->advance(1min);
    EXPECT_EQ(statuses.last(), reconnecting);

    // Leaves a fresh cause behind, so that the next connect has something to forget.
    channels().fail(4, ConnectionProblem::keyRefused);
    relay->connect(u"XYZ789"_s);
    EXPECT_EQ(statuses.last(), connecting) << "another code starts with a clean slate";
    memory.timers->advance(1min);
}

TEST_F(RelayTest, SecondConnectReplacesTheFirstSilently) {
    make();
    relay->connect(u"ABC123"_s);
    relay->connect(u"ABC123"_s);
    EXPECT_FALSE(channels().isOpen(0));
    EXPECT_EQ(statuses, (ConnectionStateList{connecting, connecting}));
    EXPECT_EQ(presences.size(), 2u);
    EXPECT_EQ(channels().at(1).sent[0].value(u"ref"_s), u"2"_s) << "refs keep rising";

    // Both joins went out for the same code, so only the reference tells the late answer to the
    // first from the one that counts.
    channels().deliver(1, frame(u"phx_reply"_s, joinOk, u"1"_s));
    EXPECT_FALSE(relay->joined()) << "a reply to the replaced join";
    channels().deliver(1, frame(u"phx_reply"_s, joinOk, u"2"_s));
    EXPECT_TRUE(relay->joined());
    EXPECT_EQ(statuses.last(), connected);
}

TEST_F(RelayTest, LostConnectionRetriesWithANewJoinAfterTheDelay) {
    enum class Loss { close, error, failure };
    for (Loss loss : {Loss::close, Loss::error, Loss::failure}) {
        statuses.clear();
        make();
        // The index of the channel that join() is about to open.
        const int first = channels().opened();
        join();
        channels().deliver(first, frame(u"presence_state"_s,
                                        jsonObject(R"({"A": {"metas": [{"phx_ref": "r1"}]}})")));
        ASSERT_FALSE(relay->presence().isEmpty());

        if (loss == Loss::failure) {
            channels().fail(first);
        } else {
            // On a close or error message the relay only cancels the channel. Going offline and
            // planning the retry wait for the transport's report, so both kinds of loss end in the
            // same path and are counted once.
            channels().deliver(first, frame(loss == Loss::close ? u"phx_close"_s : u"phx_error"_s,
                                            jsonObject(R"({"reason": "crash"})")));
            EXPECT_TRUE(channels().at(first).cancelled);
            EXPECT_EQ(statuses.size(), 2) << "the failure comes from the transport, later";
            channels().fail(first);
        }
        EXPECT_EQ(statuses.last(), offline);
        EXPECT_FALSE(relay->joined());
        EXPECT_FALSE(relay->presence().isEmpty()) << "kept until the reconnect";

        // The random part is 0 unless a test replaces it, so the first wait is exactly 3 s.
        memory.timers->advance(3s - 1ms);
        EXPECT_EQ(channels().opened(), first + 1);
        memory.timers->advance(1ms);
        ASSERT_EQ(channels().opened(), first + 2);
        // Old presence is cleared when the new attempt starts, not when the connection is lost.
        EXPECT_TRUE(relay->presence().isEmpty());
        const QString rejoin = channels().at(first + 1).sent[0].value(u"ref"_s).toString();
        EXPECT_GT(rejoin.toInt(), channels().at(first).sent[0].value(u"ref"_s).toString().toInt())
            << "refs keep rising";
        channels().deliver(first + 1, frame(u"phx_reply"_s, joinOk, rejoin));
        EXPECT_EQ(statuses,
                  (ConnectionStateList{connecting, connected, offline, reconnecting, connected}));
    }
}

TEST_F(RelayTest, PendingReconnectKeepsTheRelayAliveAndAReplacedOneStaysQuiet) {
    make();
    join();
    channels().fail(0);
    relay->onStatus = nullptr;
    // Watches the relay without holding it, so that only the waiting timer can keep it alive after
    // the reset below.
    const std::weak_ptr<Relay> weak = relay;
    relay.reset();
    ASSERT_FALSE(weak.expired()) << "held by the reconnect";
    memory.timers->advance(3s);
    EXPECT_EQ(channels().opened(), 2);

    make();
    join();
    const int old = channels().opened() - 1;
    channels().fail(old);
    relay->connect(u"ABC123"_s); // before the delay is over
    memory.timers->advance(3s);
    // One more channel for the explicit connect and none for the retry it replaced. A leftover
    // timer would have opened another when the 3 s were over.
    EXPECT_EQ(channels().opened(), old + 2) << "no second reconnect";
}

TEST_F(RelayTest, EmptyCodeDisconnectsForGood) {
    make();
    join();
    relay->connect(QString());
    EXPECT_EQ(presences.back(), PresenceMap{});
    EXPECT_FALSE(channels().isOpen(0));
    EXPECT_FALSE(relay->joined());
    // Covers the retry wait and two heartbeats, so a timer left running would be seen in the
    // counts below.
    memory.timers->advance(60s);
    EXPECT_EQ(statuses, (ConnectionStateList{connecting, connected, notPaired}));
    EXPECT_EQ(channels().opened(), 1);
    EXPECT_TRUE(channels().sentWithEvent(u"heartbeat"_s).empty());
}

TEST_F(RelayTest, UnusableBackendIsNotPaired) {
    // The fixture's own address shows that plain http is accepted for loopback; here it points to
    // another host. The other two are a wrong scheme and no address at all.
    for (const char* base : {"http://example.com", "ftp://127.0.0.1", ""}) {
        statuses.clear();
        make({QString::fromUtf8(base), u"k"_s});
        relay->connect(u"ABC123"_s);
        EXPECT_EQ(statuses, ConnectionStateList{notPaired}) << base;
    }
    EXPECT_EQ(channels().opened(), 0);
}

TEST_F(RelayTest, OnlyThumpBroadcastsFetchTheMailbox) {
    make();
    join();
    // Ends the read started by the join. While that is open, a bell would only be noted, and the
    // counts below would not show whether it starts a read.
    calls().answer(u"peek_thumps"_s, rows("[]"));
    EXPECT_TRUE(deliveries.empty()) << "an empty mailbox delivers nothing";
    EXPECT_TRUE(calls().callsTo(u"ack_thumps"_s).empty()) << "nor acknowledges anything";
    channels().deliver(0, frame(u"broadcast"_s, jsonObject(R"({"event": "wave"})")));
    EXPECT_EQ(calls().callsTo(u"peek_thumps"_s).size(), 1u);

    ring();
    ASSERT_EQ(calls().callsTo(u"peek_thumps"_s).size(), 2u);
    calls().answer(u"peek_thumps"_s, rows(R"([{"id": 7, "pattern": "double"}])"));
    EXPECT_EQ(deliveries, (std::vector<std::vector<Thump>>{{{u"double"_s, u"Partner"_s}}}));
}

// An acknowledgement whose answer is lost brings the rows back; what was handed on already
// is known by its 64-bit id and handed on once.
TEST_F(RelayTest, RowsGivenAgainAreHandedOnOnce) {
    make();
    join();
    // Row 5 has a number for a pattern, so it has an id to acknowledge but nothing to deliver.
    calls().answer(u"peek_thumps"_s, rows(R"([{"id": 9007199254740992, "pattern": "tap"},
                                             {"id": 5, "pattern": 4}])"));
    EXPECT_EQ(deliveries, (std::vector<std::vector<Thump>>{{{u"tap"_s, u"Partner"_s}}}));
    EXPECT_EQ(calls().callsTo(u"ack_thumps"_s).at(0).parameters.value(u"p_ids"_s),
              QJsonValue(QJsonArray{5, 9007199254740992LL}))
        << "rows that cannot be played are acknowledged too";
    // No answer at all: the relay cannot know whether the rows were removed and has to expect them
    // again. It also ends this read, so the next bell can start one.
    calls().answer(u"ack_thumps"_s, std::nullopt);

    ring();
    // The ids 9007199254740992 and 9007199254740993 share one double. Remembered as doubles, the
    // new row would be taken for the old one and lost.
    calls().answer(u"peek_thumps"_s, rows(R"([{"id": 5, "pattern": 4},
                                             {"id": 9007199254740992, "pattern": "tap"},
                                             {"id": 9007199254740993, "pattern": "double"}])"));
    EXPECT_EQ(deliveries, (std::vector<std::vector<Thump>>{{{u"tap"_s, u"Partner"_s}},
                                                           {{u"double"_s, u"Partner"_s}}}));
    // Rows held back as already known are still acknowledged, or the mailbox would keep giving
    // them.
    EXPECT_EQ(calls().callsTo(u"ack_thumps"_s).at(1).parameters.value(u"p_ids"_s),
              QJsonValue(QJsonArray{5, 9007199254740992LL, 9007199254740993LL}));

    ring();
    calls().answer(u"peek_thumps"_s, rows(R"([{"id": 9007199254740993, "pattern": "double"}])"));
    EXPECT_EQ(deliveries.size(), 2u) << "a repeat of a repeat is still known";
}

// The server's doorbell names the stored row: it is handed on at once, and the read it starts
// acknowledges it without handing it on again. A doorbell for this device's own thump is
// passed over.
TEST_F(RelayTest, ADoorbellNamingItsRowHandsItOnAtOnce) {
    make();
    join();
    calls().answer(u"peek_thumps"_s, rows("[]"));
    // Builds a bell that carries the row itself plus the key of its sender, which is compared with
    // the relay's own public key.
    const auto ringFor = [&](const QString& senderKey) {
        channels().deliver(
            0, frame(u"broadcast"_s,
                     QJsonObject{{u"type"_s, u"broadcast"_s},
                                 {u"event"_s, u"thump"_s},
                                 {u"payload"_s, QJsonObject{{u"id"_s, 7},
                                                            {u"pattern"_s, u"heartbeat"_s},
                                                            {u"from_name"_s, u"Dad"_s},
                                                            {u"from_key"_s, senderKey}}}}));
    };
    ringFor(u"the sender's key"_s);
    const std::vector<std::vector<Thump>> once{{{u"heartbeat"_s, u"Dad"_s}}};
    EXPECT_EQ(deliveries, once) << "before any read answered";
    // The bell starts a read although the thump is already delivered, because the row still has to
    // be acknowledged to leave the mailbox.
    ASSERT_EQ(calls().callsTo(u"peek_thumps"_s).size(), 2u);
    calls().answer(u"peek_thumps"_s,
                   rows(R"([{"id": 7, "pattern": "heartbeat", "from_name": "Dad"}])"));
    EXPECT_EQ(deliveries, once);
    ASSERT_EQ(calls().callsTo(u"ack_thumps"_s).size(), 1u);
    EXPECT_EQ(calls().callsTo(u"ack_thumps"_s)[0].parameters.value(u"p_ids"_s),
              QJsonValue(QJsonArray{7}));
    // With the acknowledgement answered, no read is open, so a bell that was not passed over would
    // show up at once as a third read.
    calls().answer(u"ack_thumps"_s, QJsonValue(QJsonValue::Null));

    ringFor(publicDeviceKey(u"me"_s));
    EXPECT_EQ(calls().callsTo(u"peek_thumps"_s).size(), 2u) << "nothing of its own to read";
    EXPECT_EQ(deliveries, once);
}

// One read at a time: doorbells during a read become one more read after it, and a full
// answer is followed by another read.
TEST_F(RelayTest, ReadsRunOneAfterAnother) {
    make();
    join();
    // Both bells fall into the read started by the join. They are remembered as one wish to read
    // again, not as two.
    ring();
    ring();
    EXPECT_EQ(calls().callsTo(u"peek_thumps"_s).size(), 1u);
    calls().answer(u"peek_thumps"_s, rows(R"([{"id": 1, "pattern": "tap"}])"));
    EXPECT_EQ(calls().callsTo(u"peek_thumps"_s).size(), 1u) << "waits for the acknowledgement";
    calls().answer(u"ack_thumps"_s, QJsonValue(QJsonValue::Null));
    ASSERT_EQ(calls().callsTo(u"peek_thumps"_s).size(), 2u);

    QJsonArray full;
    // Exactly as many rows as one answer may hold. A full answer may have been cut, so another
    // read follows without a bell.
    for (int id = 2; id < 2 + maximumThumpsPerPeek; ++id)
        full.append(QJsonObject{{u"id"_s, id}, {u"pattern"_s, u"tap"_s}});
    calls().answer(u"peek_thumps"_s, full);
    calls().answer(u"ack_thumps"_s, QJsonValue(QJsonValue::Null));
    ASSERT_EQ(calls().callsTo(u"peek_thumps"_s).size(), 3u) << "more were waiting";
    // The relay goes on after a full answer only if it brought something new. Here every row is
    // known, and reading on would repeat forever.
    calls().answer(u"peek_thumps"_s, full);
    calls().answer(u"ack_thumps"_s, QJsonValue(QJsonValue::Null));
    EXPECT_EQ(calls().callsTo(u"peek_thumps"_s).size(), 3u)
        << "the same full answer again: a backend that ignores acknowledgements is not re-read";
    // Row 1 is the first delivery and the full answer the second; its repetition adds none.
    EXPECT_EQ(deliveries.size(), 2u);
}

// A backend without the acknowledging calls is read with take_thumps, by every relay of the
// run from then on.
TEST_F(RelayTest, FallsBackToTakingOnABackendWithoutPeeking) {
    make();
    join();
    // The missing function is noticed and the other one called within this line, without a wait or
    // a new bell.
    calls().answerMissing(u"peek_thumps"_s);
    ASSERT_EQ(calls().callsTo(u"take_thumps"_s).size(), 1u);
    EXPECT_EQ(calls().callsTo(u"take_thumps"_s)[0].parameters,
              jsonObject(R"({"p_code": "ABC123", "p_me": "me"})"));
    calls().answer(u"take_thumps"_s, rows(R"([{"id": 3, "pattern": "tap"}])"));
    EXPECT_EQ(deliveries, (std::vector<std::vector<Thump>>{{{u"tap"_s, u"Partner"_s}}}));
    // Only rows that were peeked are acknowledged; after take_thumps no such call is made.
    EXPECT_TRUE(calls().callsTo(u"ack_thumps"_s).empty());

    ring();
    EXPECT_EQ(calls().callsTo(u"peek_thumps"_s).size(), 1u);
    ASSERT_EQ(calls().callsTo(u"take_thumps"_s).size(), 2u);
    calls().answer(u"take_thumps"_s, rows(R"([{"id": 4, "pattern": "double"}])"));
    EXPECT_EQ(deliveries.size(), 2u);

    // Created from the same links, and those carry the knowledge that peeking is missing: this
    // relay goes straight to take_thumps without trying peek_thumps first.
    const auto other =
        Relay::create(u"me"_s, {u"http://127.0.0.1:1"_s, u"test-key"_s}, memory.links(), timings);
    other->connect(u"OTHER1"_s);
    channels().deliver(channels().opened() - 1, frame(u"phx_reply"_s, joinOk, u"1"_s));
    EXPECT_EQ(calls().callsTo(u"peek_thumps"_s).size(), 1u);
    EXPECT_EQ(calls().callsTo(u"take_thumps"_s).size(), 3u);
}

TEST_F(RelayTest, MalformedFramesChangeNothing) {
    make();
    join();
    const std::size_t presenceReports = presences.size();
    // Several entries come close to a real message: a close whose payload is a string must not end
    // the connection, and an error reply whose ref is a number must not count as a refused join.
    const char* frames[] = {
        "not json",
        "[1, 2]",
        R"({"event": 5, "payload": {}})",
        R"({"event": "presence_state", "payload": [{"A": 1}]})",
        R"({"event": "presence_state"})",
        R"({"event": "phx_close", "payload": "bye"})",
        R"({"payload": {"status": "ok"}, "ref": "1"})",
        R"({"event": "phx_reply", "payload": {"status": "error"}, "ref": 1})",
        R"({"event": "something_else", "payload": {}})",
    };
    for (const char* text : frames)
        channels().deliver(0, QString::fromUtf8(text));
    // A proper diff afterwards shows that the relay still listens. One report more and a map with
    // B alone prove that none of the frames above left a trace.
    channels().deliver(0, frame(u"presence_diff"_s, jsonObject(R"({"joins":
                                  {"B": {"metas": [{"phx_ref": "b", "name": "Air"}]}}})")));
    EXPECT_EQ(presences.size(), presenceReports + 1);
    EXPECT_EQ(presences.back(),
              (PresenceMap{{u"B"_s, {{u"b"_s, {{u"phx_ref"_s, u"b"_s}, {u"name"_s, u"Air"_s}}}}}}));
    EXPECT_EQ(statuses, (ConnectionStateList{connecting, connected}));
    EXPECT_TRUE(relay->joined());
    EXPECT_FALSE(channels().at(0).cancelled);
}

TEST_F(RelayTest, SendThumpOutcomes) {
    // An answer: 0 is none at all, 204 stored, anything else a failure of that status.
    struct Case {
        const char* name;
        bool joined;
        int first;
        int retry; // -1: no retry is made
        bool stored;
    };
    // Only no answer and 503 lead to a second try, since the thump may or may not have been
    // stored. A 400 is final and is reported at once.
    const Case cases[] = {
        {"stored while joined", true, 204, -1, true},
        {"stored while not joined", false, 204, -1, true},
        {"no answer twice", true, 0, 0, false},
        {"no answer, then stored", true, 0, 204, true},
        {"refused 503 after the commit, then known", true, 503, 204, true},
        {"refused outright", true, 400, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        if (c.joined)
            join();
        else
            relay->connect(u"ABC123"_s);
        // Channels and calls are shared by the cases, so each one counts from what the earlier
        // ones left.
        const std::size_t bellsBefore = channels().sentWithEvent(u"broadcast"_s).size();
        const std::size_t sendsBefore = calls().callsTo(u"send_thump"_s).size();
        const auto answer = [this](int status) {
            if (status == 204)
                calls().answer(u"send_thump"_s, QJsonValue(QJsonValue::Null));
            else
                calls().answerStatus(u"send_thump"_s, status);
        };
        // Empty means that the callback has not run yet, which is not the same as a reported
        // failure.
        std::optional<bool> result;
        relay->sendThump(u"r:009"_s, u"Terminal"_s, [&](bool ok) { result = ok; });
        EXPECT_FALSE(result.has_value());
        QJsonObject sent = calls().callsTo(u"send_thump"_s).back().parameters;
        // The id is new for each send, so it is taken out and the rest can be compared exactly. 36
        // characters are 32 hex digits and four hyphens, without braces.
        const QString id = sent.take(u"p_id"_s).toString();
        EXPECT_EQ(id.size(), 36) << "a UUID of its own";
        EXPECT_EQ(sent, jsonObject(R"({"p_code": "ABC123", "p_sender": "me",
                                       "p_from": "Terminal", "p_pattern": "r:009"})"));
        answer(c.first);
        // One millisecond before the retry is due there must still be a single call.
        memory.timers->advance(timings.sendRetry - 1ms);
        EXPECT_EQ(calls().callsTo(u"send_thump"_s).size(), sendsBefore + 1);
        memory.timers->advance(1ms);
        if (c.retry >= 0) {
            // The same thump once more, under the same id, so that it is stored once.
            EXPECT_FALSE(result.has_value());
            ASSERT_EQ(calls().callsTo(u"send_thump"_s).size(), sendsBefore + 2);
            EXPECT_EQ(calls().callsTo(u"send_thump"_s).back().parameters[u"p_id"_s], id);
            answer(c.retry);
        }
        memory.timers->advance(10s);
        EXPECT_EQ(calls().callsTo(u"send_thump"_s).size(), sendsBefore + (c.retry >= 0 ? 2 : 1))
            << "one retry at most";
        EXPECT_EQ(result, c.stored);
        const auto bells = channels().sentWithEvent(u"broadcast"_s);
        // The bell needs both a stored thump and a joined channel. Without the join the thump
        // still counts as sent, and nobody is rung.
        ASSERT_EQ(bells.size(), bellsBefore + (c.stored && c.joined ? 1 : 0));
        if (bells.size() > bellsBefore) {
            // The expected reference is copied from the frame itself, because its number depends
            // on what was sent before and does not matter here.
            EXPECT_EQ(bells.back(), frame(u"broadcast"_s, jsonObject(R"({"type": "broadcast",
                                          "event": "thump", "payload": {}})"),
                                          bells.back().value(u"ref"_s).toString()));
        }
    }
}

// A relay gone while its retry waits reports the send as failed and calls nothing more.
TEST_F(RelayTest, ASendWaitingForItsRetryFailsWhenTheRelayGoes) {
    make();
    join();
    std::optional<bool> result;
    relay->sendThump(u"tap"_s, u"Me"_s, [&](bool ok) { result = ok; });
    // Puts the send into its wait for the retry, with the callback still open.
    calls().answerStatus(u"send_thump"_s, 503);
    relay.reset();
    // The waiting retry does not keep the relay alive, unlike a waiting reconnect. When it comes
    // due it finds the relay gone and reports false instead of calling.
    memory.timers->advance(timings.sendRetry);
    EXPECT_EQ(result, false);
    EXPECT_EQ(calls().callsTo(u"send_thump"_s).size(), 1u);
}

// A backend without p_id answers 404 PGRST202: the send goes again without it, and so do
// the later ones.
TEST_F(RelayTest, SendsWithoutAnIdToABackendThatTakesNone) {
    make();
    join();
    std::optional<bool> result;
    relay->sendThump(u"tap"_s, u"Me"_s, [&](bool ok) { result = ok; });
    ASSERT_TRUE(calls().callsTo(u"send_thump"_s).back().parameters.contains(u"p_id"_s));
    // The second call goes out within this line: a missing p_id is not a failure that waits for
    // the retry time, and the callback stays open until the new call is answered.
    calls().answerMissing(u"send_thump"_s);
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(calls().callsTo(u"send_thump"_s).back().parameters.contains(u"p_id"_s));
    calls().answer(u"send_thump"_s, QJsonValue(QJsonValue::Null));
    EXPECT_EQ(result, true);
    relay->sendThump(u"tap"_s, u"Me"_s, [](bool) {});
    EXPECT_FALSE(calls().callsTo(u"send_thump"_s).back().parameters.contains(u"p_id"_s));
    // One with the id, its repetition without, and the later send, which no longer tries the id.
    EXPECT_EQ(calls().callsTo(u"send_thump"_s).size(), 3u);
}

TEST_F(RelayTest, SendWithoutCodeFailsAtOnce) {
    make();
    std::optional<bool> result;
    relay->sendThump(u"tap"_s, u"Me"_s, [&](bool ok) { result = ok; });
    // The callback has run before sendThump returned, as neither a call nor a timer was needed to
    // know the outcome.
    EXPECT_EQ(result, false);
    EXPECT_TRUE(calls().made.empty());
}

TEST_F(RelayTest, HasPushIsTrueOnlyForJsonTrue) {
    struct Case {
        std::optional<QJsonValue> answer;
        bool expected;
    };
    // The string "true" and an array holding true are not converted. The last case is a call
    // without an answer, which still reports false.
    const Case cases[] = {
        {QJsonValue(true), true},
        {QJsonValue(false), false},
        {QJsonValue(u"true"_s), false},
        {QJsonValue(QJsonValue::Null), false},
        {QJsonValue(QJsonArray{true}), false},
        {std::nullopt, false},
    };
    make();
    // Not joined on purpose: this call needs only the code.
    relay->connect(u"ABC123"_s);
    for (const Case& c : cases) {
        std::optional<bool> result;
        relay->hasPush([&](bool push) { result = push; });
        calls().answer(u"has_push"_s, c.answer);
        EXPECT_EQ(result, c.expected);
    }
    EXPECT_EQ(calls().callsTo(u"has_push"_s).back().parameters,
              jsonObject(R"({"p_code": "ABC123", "p_me": "me"})"));

    relay->connect(QString());
    const std::size_t asked = calls().made.size();
    bool called = false;
    // Without a code there is no call and no callback either, whereas sendThump reports false in
    // that case. A caller must not wait for this one.
    relay->hasPush([&](bool) { called = true; });
    EXPECT_EQ(calls().made.size(), asked);
    EXPECT_FALSE(called);
}

TEST_F(RelayTest, CallsOutliveOrDropWithTheRelayAsFitting) {
    make();
    relay->connect(u"ABC123"_s);
    std::optional<bool> push;
    std::optional<bool> sent;
    relay->hasPush([&](bool value) { push = value; });
    relay->sendThump(u"tap"_s, u"Me"_s, [&](bool ok) { sent = ok; });
    // Both calls are still open when the relay goes.
    relay.reset();
    calls().answer(u"has_push"_s, QJsonValue(true));
    calls().answer(u"send_thump"_s, QJsonValue(QJsonValue::Null));
    // The answer about push is passed on as it came, since it needs nothing from the relay. The
    // send reports false even though the backend answered that it was stored.
    EXPECT_EQ(push, true);
    EXPECT_EQ(sent, false);
}

TEST_F(RelayTest, HeartbeatsRunWhileTheJoinIsPending) {
    make();
    relay->connect(u"ABC123"_s);
    memory.timers->advance(25s - 1ms);
    EXPECT_TRUE(channels().sentWithEvent(u"heartbeat"_s).empty());
    // Brings the clock to exactly 50 s after the connect, the moment of the second heartbeat.
    memory.timers->advance(25s + 1ms);
    const auto beats = channels().sentWithEvent(u"heartbeat"_s);
    ASSERT_EQ(beats.size(), 2u);
    // Heartbeats go to the topic phoenix, not to the channel's own, but draw on the same counter:
    // the join took 1, so they carry 2 and 3.
    EXPECT_EQ(beats[0], jsonObject(R"({"topic": "phoenix", "event": "heartbeat", "payload": {},
                                       "ref": "2"})"));
    EXPECT_EQ(beats[1].value(u"ref"_s), u"3"_s);
    EXPECT_FALSE(relay->joined());
}

// A path that died without a word: the first heartbeat left unanswered for the reply time
// closes the socket, whether the join was answered or is still pending; a live channel that
// answers stays up however long it runs.
TEST_F(RelayTest, UnansweredHeartbeatClosesTheConnection) {
    for (const bool joinAnswered : {true, false}) {
        statuses.clear();
        make();
        // Noted before the connection is opened, so it is the index that channel will get.
        const int channel = channels().opened();
        if (joinAnswered) {
            join();
            // Ten minutes are 24 intervals of 25 s, so the last heartbeat falls at the very end
            // and the next one is due 25 s after the silence begins.
            memory.timers->advance(10min);
            EXPECT_EQ(statuses, (ConnectionStateList{connecting, connected}));
            EXPECT_FALSE(channels().at(channel).cancelled);
        } else {
            relay->connect(u"ABC123"_s);
        }
        channels().silence(channel);
        const auto sinceSilence = memory.timers->now();
        // The heartbeat goes out 25 s into the silence and has 10 s to be answered. One
        // millisecond earlier the channel must still be up.
        memory.timers->advance(25s + 10s - 1ms);
        EXPECT_FALSE(channels().at(channel).cancelled) << joinAnswered;
        memory.timers->advance(1ms);
        EXPECT_TRUE(channels().at(channel).cancelled) << joinAnswered;
        EXPECT_EQ(memory.timers->now() - sinceSilence, 35s);

        // The relay has only cancelled the channel; going offline waits for this report from the
        // transport.
        channels().fail(channel);
        EXPECT_EQ(statuses.last(), offline);
        memory.timers->advance(3s);
        ASSERT_EQ(channels().opened(), channel + 2) << "reconnects as after any failure";
        join();
        EXPECT_EQ(statuses.last(), connected);
    }
}

// A reply that comes late, but before the time is up, keeps the connection.
TEST_F(RelayTest, LateHeartbeatReplyKeepsTheConnection) {
    make();
    join();
    channels().silence(0);
    // The heartbeat left at 25 s and has been unanswered for 9 of its 10 s.
    memory.timers->advance(25s + 9s);
    const QString ref = channels().sentWithEvent(u"heartbeat"_s).back().value(u"ref"_s).toString();
    // The reply has to repeat the reference of that heartbeat. The silenced channel no longer
    // answers by itself, so it is delivered by hand.
    channels().deliver(0, QJsonObject{{u"topic"_s, u"phoenix"_s},
                                      {u"event"_s, u"phx_reply"_s},
                                      {u"payload"_s, joinOk},
                                      {u"ref"_s, ref}});
    // Reaches 49 s in all: past the 35 s at which the channel would have been closed, but before
    // the next heartbeat at 50 s starts a new reply time.
    memory.timers->advance(15s);
    EXPECT_FALSE(channels().at(0).cancelled);
    EXPECT_EQ(statuses, (ConnectionStateList{connecting, connected}));
}

// The retry rule itself: 3 s at first, doubling while attempts fail, stretched by up to as
// much again, never past a minute.
TEST(ReconnectBackoff, DoublesUpToAMinuteWithJitter) {
    const ReconnectBackoff backoff;
    struct Case {
        int failures;
        double unit;
        std::chrono::milliseconds delay;
    };
    // The wait before the random part is 3 s doubled per failure, held at 30 s: 3, 6, 12, 24, then
    // 30 instead of 48. The random part adds unit times that wait, so 0.5 makes 3 s into 4.5 s and
    // 30 s into 45 s. Units outside 0 to 1 are pulled to the nearer end, and 1000 failures must
    // not overflow.
    const Case cases[] = {
        {0, 0.0, 3s},   {0, 0.5, 4500ms}, {0, 0.999, 5997ms}, {1, 0.0, 6s},
        {2, 0.0, 12s},  {3, 0.0, 24s},    {4, 0.0, 30s},      {4, 1.0, 60s},
        {50, 0.0, 30s}, {1000, 0.5, 45s}, {0, -3.0, 3s},      {0, 7.0, 6s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backoff.delay(c.failures, c.unit), c.delay) << c.failures << " " << c.unit;
}

// Many relays that lost their server at the same moment, with the app's random spread: they
// come back over seconds, keep spreading while it stays down, and a join starts over.
TEST_F(RelayTest, ManyRelaysReconnectSpreadOut) {
    // A constant seed makes each run draw the same numbers, so the limits on the spread below do
    // not fail by chance.
    std::mt19937 generator(24);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    memory.random = [&] { return unit(generator); };
    constexpr int count = 1000;
    std::vector<std::shared_ptr<Relay>> relays;
    // For each relay the times of its connecting reports: entry 0 is the first connect, entry 1
    // the first retry after the loss.
    std::vector<std::vector<std::chrono::milliseconds>> attempts(count);
    const auto answerJoins = [&](int from) {
        for (int channel = from; channel < channels().opened(); ++channel)
            channels().deliver(channel,
                               frame(u"phx_reply"_s, joinOk,
                                     channels().at(channel).sent[0].value(u"ref"_s).toString()));
    };
    // Channels from `from` on; the earlier ones have failed already.
    const auto failFrom = [&](int from) {
        // Counted once before the loop and returned, so that the next pass begins exactly where
        // this one stopped and no channel fails twice.
        const int opened = channels().opened();
        for (int channel = from; channel < opened; ++channel)
            channels().fail(channel);
        return opened;
    };
    for (int i = 0; i < count; ++i) {
        relays.push_back(
            Relay::create(u"me"_s, {u"http://127.0.0.1:1"_s, u"k"_s}, memory.links(), timings));
        relays.back()->onStatus = [&, i](const ConnectionState& state) {
            if (state.kind == ConnectionState::Kind::connecting)
                attempts[static_cast<std::size_t>(i)].push_back(memory.timers->now());
        };
        relays.back()->connect(u"ABC123"_s);
    }
    answerJoins(0);

    // The server goes away for five minutes; every attempt meanwhile fails at once.
    int failed = failFrom(0);
    const auto lost = memory.timers->now();
    while (memory.timers->now() - lost < 5min) {
        // An attempt is failed at the end of the step it was made in, so up to 50 ms are added to
        // a wait. The check against 60 s allows for that.
        memory.timers->advance(50ms);
        failed = failFrom(failed);
    }
    std::map<std::chrono::milliseconds::rep, int> firstPerTenth;
    std::map<std::chrono::milliseconds::rep, int> perSecond;
    for (const auto& times : attempts) {
        // Even the longest waits, 6, 12, 24, 48 and 60 s, add up to 150 s. Five retries therefore
        // fit into the five minutes, which with the first connect makes six entries.
        ASSERT_GE(times.size(), 6u);
        EXPECT_GE(times[1] - lost, 3s);
        EXPECT_LE(times[1] - lost, 6s);
        ++firstPerTenth[(times[1] - lost).count() / 100];
        for (std::size_t n = 2; n < times.size(); ++n) {
            EXPECT_LE(times[n] - times[n - 1], 60s + 50ms) << "never more than about a minute";
            ++perSecond[(times[n] - lost).count() / 1000];
        }
        // The second wait starts from 6 s before its random part, so it cannot be shorter than
        // that.
        EXPECT_GE(times[2] - times[1], 6s) << "the second wait is longer";
    }
    const auto busiest = [](const std::map<std::chrono::milliseconds::rep, int>& buckets) {
        int most = 0;
        for (const auto& [bucket, n] : buckets)
            most = std::max(most, n);
        return most;
    };
    // The first retries spread over 3 s, thirty tenths, so about 33 of 1000 fall into each.
    // Without the random part they would all fall into one.
    EXPECT_LT(busiest(firstPerTenth), count / 10) << "no tenth of a second takes a tenth of them";
    EXPECT_LT(busiest(perSecond), count / 4) << "nor any second of the later retries";

    // Back: each next attempt joins, and a failure after that waits the first wait again.
    const int before = channels().opened();
    // Covers the longest possible wait, so each relay has made its next attempt. None of these
    // fail, so there is exactly one new channel per relay.
    memory.timers->advance(60s);
    answerJoins(before);
    ASSERT_EQ(channels().opened(), before + count);
    failFrom(before);
    // A first wait lasts 3 to 6 s. Had the join not reset the count, the wait would be at least 30
    // s and no channel would have been opened by now.
    memory.timers->advance(6s);
    EXPECT_EQ(channels().opened(), before + 2 * count) << "a join starts the backoff over";
}

// After a wake-up or a change of network: a live connection answers a heartbeat at once and
// stays; a dead one is closed within the check's reply time and retried without waiting; a
// relay waiting to retry tries now.
TEST_F(RelayTest, CheckingTheConnection) {
    make();
    relay->checkConnection();
    EXPECT_EQ(channels().opened(), 0) << "nothing to check before a code";
    join();
    const std::size_t beats = channels().sentWithEvent(u"heartbeat"_s).size();
    // Sends a heartbeat outside the 25 s rhythm, with a shorter time for the reply: 2 s instead of
    // 10 s.
    relay->checkConnection();
    EXPECT_EQ(channels().sentWithEvent(u"heartbeat"_s).size(), beats + 1);
    memory.timers->advance(2s);
    EXPECT_FALSE(channels().at(0).cancelled);

    channels().silence(0);
    relay->checkConnection();
    memory.timers->advance(2s - 1ms);
    EXPECT_FALSE(channels().at(0).cancelled);
    memory.timers->advance(1ms);
    ASSERT_TRUE(channels().at(0).cancelled);
    channels().fail(0);
    // Moving the clock by nothing still runs what is due now: after a failed check the retry is
    // planned with no wait at all.
    memory.timers->advance(0ms);
    EXPECT_EQ(channels().opened(), 2) << "retried at once";

    // Failing attempts back off to a long wait, which a check cuts short.
    for (int channel = 1; channel < 5; ++channel) {
        // Each failure is followed by a minute, longer than any wait, so channels 2 to 5 open one
        // after the other while the failure count grows.
        channels().fail(channel);
        memory.timers->advance(1min);
    }
    channels().fail(5);
    // By now the wait has reached its 30 s, so after 20 s the retry is still to come and the check
    // has something to cut short.
    memory.timers->advance(20s);
    ASSERT_EQ(channels().opened(), 6);
    relay->checkConnection();
    EXPECT_EQ(channels().opened(), 7);
    EXPECT_EQ(statuses.last(), reconnecting);
    // The old wait would have ended 10 s into this minute. Its timer must not open an eighth
    // channel beside the one the check opened.
    memory.timers->advance(1min);
    EXPECT_EQ(channels().opened(), 7) << "the wait cut short does nothing when it ends";
}

TEST_F(RelayTest, FeltThumpsAreStoredThenRungAndReceiptsReadWhenRung) {
    make();
    std::vector<std::vector<Receipt>> receipts;
    relay->onReceipts = [&](const std::vector<Receipt>& list) { receipts.push_back(list); };
    join();
    ASSERT_EQ(calls().callsTo(u"thump_receipts"_s).size(), 1u) << "asked after the join";
    EXPECT_EQ(calls().callsTo(u"thump_receipts"_s)[0].parameters,
              jsonObject(R"({"p_code": "ABC123", "p_me": "me"})"));
    // The receipts arrive with the higher id first and are reported in rising order. A null time
    // stays empty, and Z is read as UTC.
    calls().answer(u"thump_receipts"_s,
                   rows(R"([{"id": 9, "delivered": true, "felt_at": "2026-12-19T10:42:00Z"},
                            {"id": 4, "delivered": false, "felt_at": null}])"));
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts[0], (std::vector<Receipt>{
                               {4, false, std::nullopt},
                               {9, true, QDateTime(QDate(2026, 12, 19), QTime(10, 42), Qt::UTC)}}));

    // Taken before the call, so that storing and ringing can be seen as two separate steps.
    const std::size_t framesBefore = channels().at(0).sent.size();
    relay->feltThumps({7});
    ASSERT_EQ(calls().callsTo(u"felt_thumps"_s).size(), 1u);
    EXPECT_EQ(calls().callsTo(u"felt_thumps"_s)[0].parameters,
              jsonObject(R"({"p_code": "ABC123", "p_me": "me", "p_ids": [7]})"));
    EXPECT_EQ(channels().at(0).sent.size(), framesBefore) << "rung only once stored";
    // Only now does the ring go out. The other side reads its receipts when rung, and an earlier
    // ring could make it read before the row was stored.
    calls().answer(u"felt_thumps"_s, QJsonValue(QJsonValue::Null));
    ASSERT_EQ(channels().at(0).sent.size(), framesBefore + 1);
    EXPECT_EQ(channels().at(0).sent.back().value(u"payload"_s),
              QJsonValue(jsonObject(R"({"type": "broadcast", "event": "felt",
                                        "payload": {"ids": [7]}})")));

    // The other side's ring: read again. An event this version does not know changes nothing.
    const auto broadcast = [&](const char* event) {
        channels().deliver(0,
                           frame(u"broadcast"_s, QJsonObject{{u"type"_s, u"broadcast"_s},
                                                             {u"event"_s, QString::fromUtf8(event)},
                                                             {u"payload"_s, QJsonObject{}}}));
    };
    broadcast("felt");
    EXPECT_EQ(calls().callsTo(u"thump_receipts"_s).size(), 2u);
    broadcast("wave");
    EXPECT_EQ(calls().callsTo(u"thump_receipts"_s).size(), 2u);
    // The felt ring concerns receipts alone: the mailbox was read once, after the join.
    EXPECT_EQ(calls().callsTo(u"peek_thumps"_s).size(), 1u);

    bool stored = false;
    relay->sendThump(u"tap"_s, u"Me"_s, [&](bool ok) { stored = ok; });
    calls().answer(u"send_thump"_s, QJsonValue(QJsonValue::Null));
    EXPECT_TRUE(stored);
    // The read started by the ring is still unanswered here, so receipts reads do not wait for one
    // another as mailbox reads do.
    EXPECT_EQ(calls().callsTo(u"thump_receipts"_s).size(), 3u) << "asked after a stored thump";
}

TEST_F(RelayTest, ABackendWithoutReceiptsIsNotAskedAgain) {
    make();
    int reported = 0;
    relay->onReceipts = [&](const std::vector<Receipt>&) { ++reported; };
    join();
    const std::size_t framesBefore = channels().at(0).sent.size();
    relay->feltThumps({3});
    // The relay takes one missing function as a sign that the backend has no receipts at all, so
    // neither the next felt thump nor the ring below leads to a call.
    calls().answerMissing(u"felt_thumps"_s);
    EXPECT_EQ(channels().at(0).sent.size(), framesBefore) << "nothing to ring about";
    relay->feltThumps({4});
    channels().deliver(0, frame(u"broadcast"_s, jsonObject(R"({"type": "broadcast",
                                                               "event": "felt", "payload": {}})")));
    EXPECT_EQ(calls().callsTo(u"felt_thumps"_s).size(), 1u);
    EXPECT_EQ(calls().callsTo(u"thump_receipts"_s).size(), 1u) << "only the one after the join";
    // The read made after the join was still open. Its late answer must not reach onReceipts, not
    // even as an empty list.
    calls().answerMissing(u"thump_receipts"_s);
    EXPECT_EQ(reported, 0);
}

TEST(ReceiptRows, ReadsWhatTheMailboxSays) {
    struct Case {
        const char* answer;
        std::vector<Receipt> expected;
    };
    const QDateTime felt(QDate(2026, 12, 19), QTime(10, 42), Qt::UTC);
    // An unreadable time becomes empty and a missing delivered becomes false, but a row without a
    // whole id is dropped, since a receipt is of no use without its thump. One entry that is no
    // object discards the answer, as with the mailbox.
    const Case cases[] = {
        {R"([{"id": 2, "delivered": true, "felt_at": "2026-12-19T10:42:00Z"},
             {"id": 1, "delivered": false, "felt_at": null}])",
         {{1, false, std::nullopt}, {2, true, felt}}},
        {R"([{"id": 3, "felt_at": "soon"}, {"delivered": true}, {"id": "4"}])",
         {{3, false, std::nullopt}}},
        {R"([{"id": 1}, 5])", {}},
        {R"({"id": 1})", {}},
    };
    // receiptRows takes a value, not a document, so the parsed text is wrapped as an array or an
    // object according to what it holds.
    for (const Case& c : cases)
        EXPECT_EQ(receiptRows(QJsonDocument::fromJson(QByteArray(c.answer)).isArray()
                                  ? QJsonValue(QJsonDocument::fromJson(c.answer).array())
                                  : QJsonValue(QJsonDocument::fromJson(c.answer).object())),
                  c.expected)
            << c.answer;
}
