// SPDX-License-Identifier: MIT
// The relay over a real websocket and real HTTP calls to a scripted backend on loopback.
#include "connection_states.h"
#include "relay/relay.h"
#include "scripted_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs relays from networkRelays against a ScriptedBackend, which serves canned answers and
// records requests and websocket frames. Answers are scripted before the relay connects, because
// joining at once starts the mailbox and receipts calls. What the relay reports lands in the
// fixture's lists through its callbacks, and waitFor turns the event loop until a condition holds.
// Where a test expects that nothing happens, it can only spin for a while and then count. One test
// leaves the relay out and checks the shared timers alone.
const QString topic = u"realtime:thrumlet-ABC123"_s;

QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Owns the backend, the relay under test and the lists its callbacks fill. The callbacks hold a
// pointer to the fixture, so TearDown lets the relay go before the members are destroyed.
class NetworkRelayTest : public ::testing::Test {
protected:
    // The retry wait is cut to 50 ms so that a lost connection returns within a test, while the
    // long heartbeat interval stays out of the way. The lists are not cleared here; a test that
    // calls this twice clears them itself.
    void make(RelayTimings timings = {10s, 50ms, 2s}) {
        reconnect_ = timings.reconnect;
        relay = networkRelays(timings)(u"me"_s, backend.settings());
        relay->onStatus = [this](const ConnectionState& state) { statuses.append(state); };
        relay->onPresence = [this](const PresenceMap& map) { presences.push_back(map); };
        relay->onThumps = [this](const std::vector<Thump>& thumps) {
            deliveries.push_back(thumps);
        };
    }

    void joinedRelay() {
        make();
        // Requests of earlier rounds stay recorded, so the wait below looks for one more than
        // there were. A backend with no script for peek_thumps is read with take_thumps, which is
        // why that call is counted. A failed ASSERT here ends only this helper, not the test that
        // called it.
        const std::size_t takes = backend.requestsTo(u"take_thumps"_s).size();
        relay->connect(u"ABC123"_s);
        ASSERT_TRUE(waitFor([&] { return relay->joined(); }));
        ASSERT_TRUE(waitFor([&] { return backend.requestsTo(u"take_thumps"_s).size() > takes; }));
    }

    // Lets pending reconnects and replies run out so nothing outlives the test.
    void TearDown() override {
        // An empty code disconnects and keeps a lost connection from being retried while the loop
        // below runs.
        if (relay)
            relay->connect(QString());
        // A little longer than the retry wait, so that a timer already started comes due while the
        // relay still exists.
        spin(static_cast<int>(reconnect_.count()) + 30);
        relay.reset();
        // deleteLater() only posts an event, and the loop may not turn again after the test, so
        // the deletions are carried out here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ScriptedBackend backend;
    std::shared_ptr<Relay> relay;
    ConnectionStateList statuses;
    std::vector<PresenceMap> presences;
    std::vector<std::vector<Thump>> deliveries;

private:
    std::chrono::milliseconds reconnect_{0};
};

} // namespace

TEST_F(NetworkRelayTest, JoinsTracksAndTakesTheMailboxOverTheNetwork) {
    backend.answers[u"take_thumps"_s] = {
        200,
        R"([{"id": 2, "pattern": "tap"}, {"id": 1, "pattern": "heartbeat", "from_name": "Dad"}])"};
    make();
    const Meta meta{{u"name"_s, u"Mac"_s}, {u"state"_s, u"active"_s}};
    // Tracked before there is a connection: the relay holds the data and sends it as its second
    // frame, once the join is answered.
    relay->track(meta);
    relay->connect(u"ABC123"_s);
    // Checked without waiting, because connect reports the empty presence before it returns.
    EXPECT_EQ(presences, std::vector<PresenceMap>{PresenceMap{}});

    ASSERT_TRUE(waitFor([&] { return !deliveries.empty(); }));
    EXPECT_EQ(statuses, (ConnectionStateList{connecting, connected}));
    EXPECT_EQ(deliveries.front(),
              (std::vector<Thump>{{u"heartbeat"_s, u"Dad"_s}, {u"tap"_s, u"Partner"_s}}));

    ASSERT_TRUE(waitFor([&] { return backend.frames.size() >= 2; }));
    EXPECT_EQ(backend.frames[0].message, json(R"({"topic": "realtime:thrumlet-ABC123",
        "event": "phx_join", "ref": "1",
        "payload": {"config": {"broadcast": {"self": false}, "presence": {"key":
            "2744ccd10c7533bd736ad890f9dd5cab2adb27b07d500b9493f29cdc420cb2e0"}}}})"))
        << "the presence key is the public key of the id \"me\"";
    EXPECT_EQ(backend.frames[1].message, json(R"({"topic": "realtime:thrumlet-ABC123",
        "event": "presence", "ref": "2",
        "payload": {"type": "presence", "event": "track",
                    "payload": {"name": "Mac", "state": "active"}}})"));

    EXPECT_EQ(backend.requestsTo(u"take_thumps"_s).at(0).json(),
              json(R"({"p_code": "ABC123", "p_me": "me"})"));

    // The new data replaces the old as a whole: the name tracked before is gone from the payload
    // expected below.
    relay->track({{u"state"_s, u"away"_s}});
    ASSERT_TRUE(waitFor([&] { return backend.framesWithEvent(u"presence"_s).size() == 2; }));
    EXPECT_EQ(backend.framesWithEvent(u"presence"_s)[1].value(u"payload"_s),
              QJsonValue(json(R"({"type": "presence", "event": "track",
                                  "payload": {"state": "away"}})")));
}

// A backend with the acknowledging calls: the ids go back exactly as they came, however large.
TEST_F(NetworkRelayTest, PeeksAndAcknowledgesOverTheNetwork) {
    backend.answers[u"peek_thumps"_s] = {
        200, R"([{"id": 9007199254740993, "pattern": "tap", "from_name": "Dad"}])"};
    backend.answers[u"ack_thumps"_s] = {204, {}};
    make();
    relay->connect(u"ABC123"_s);
    ASSERT_TRUE(waitFor([&] { return !backend.requestsTo(u"ack_thumps"_s).empty(); }));
    EXPECT_EQ(deliveries, (std::vector<std::vector<Thump>>{{{u"tap"_s, u"Dad"_s}}}));
    // Compared as raw bytes, because a comparison through doubles could not tell 9007199254740993
    // from 9007199254740992. QJsonObject writes its keys in sorted order, hence p_code, p_ids,
    // p_me.
    EXPECT_EQ(backend.requestsTo(u"ack_thumps"_s).at(0).body,
              R"({"p_code":"ABC123","p_ids":[9007199254740993],"p_me":"me"})");
    EXPECT_TRUE(backend.requestsTo(u"take_thumps"_s).empty());
}

TEST_F(NetworkRelayTest, ClosedOrDroppedSocketIsRetriedWithANewJoin) {
    enum class Loss { close, drop };
    for (Loss loss : {Loss::close, Loss::drop}) {
        // The disconnect that ends a round reports a status too, which must not count in the next
        // one.
        statuses.clear();
        // Connections are numbered from 0, so the count so far is the index of the one joinedRelay
        // is about to open.
        const int first = backend.connections();
        joinedRelay();
        backend.send(first, topic, u"presence_state"_s,
                     json(R"({"A": {"metas": [{"phx_ref": "r1"}]}})"));
        ASSERT_TRUE(waitFor([&] { return !relay->presence().isEmpty(); }));

        if (loss == Loss::close)
            backend.send(first, topic, u"phx_close"_s, {});
        else
            backend.drop(first);
        // The third status is offline. Waiting for exactly three catches the relay between the
        // loss and its retry 50 ms later, when the old presence must still be there.
        ASSERT_TRUE(waitFor([&] { return statuses.size() == 3; }));
        EXPECT_EQ(statuses[2], offline);
        EXPECT_FALSE(relay->joined());
        EXPECT_FALSE(relay->presence().isEmpty()) << "kept until the reconnect";

        ASSERT_TRUE(waitFor([&] { return relay->joined(); }));
        EXPECT_EQ(statuses,
                  (ConnectionStateList{connecting, connected, offline, reconnecting, connected}));
        EXPECT_TRUE(relay->presence().isEmpty());
        EXPECT_EQ(backend.connections(), first + 2);
        const auto joins = backend.framesWithEvent(u"phx_join"_s);
        // The reference counter runs on across sockets, so a reply to an old join cannot pass for
        // one to the new join.
        EXPECT_GT(joins.back().value(u"ref"_s).toString().toInt(),
                  joins[joins.size() - 2].value(u"ref"_s).toString().toInt());
        relay->connect(QString());
    }
}

// Relays of one factory share these timers: their heartbeats wake the app once, together.
TEST(EventLoopTimers, TicksOfOneIntervalComeTogetherAndMayEndThemselves) {
    const std::shared_ptr<Timers> timers = eventLoopTimers();
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<char, qint64>> ticks;
    // The returned handle must be kept, as a timer ticks only while its handle lives.
    const auto first = timers->repeat(80ms, [&] { ticks.emplace_back('a', clock.elapsed()); });
    spin(30);
    // Declared apart from its assignment so that the callback can reach its own handle and let it
    // go in the middle of a tick.
    std::unique_ptr<Timers::Repeating> second;
    // Started 30 ms after the first, it would tick at 110 ms on a clock of its own. Joining the
    // running 80 ms interval it ticks at 80 ms with the first, which the limit of 10 ms below
    // tells apart.
    second = timers->repeat(80ms, [&] {
        ticks.emplace_back('b', clock.elapsed());
        second.reset();
    });
    // Another interval is not drawn into the shared tick: an x among the first four entries would
    // fail the checks.
    const auto slower = timers->repeat(10s, [&] { ticks.emplace_back('x', clock.elapsed()); });

    ASSERT_TRUE(waitFor([&] { return ticks.size() >= 2; }));
    EXPECT_EQ(ticks[0].first, 'a');
    EXPECT_EQ(ticks[1].first, 'b');
    EXPECT_LT(ticks[1].second - ticks[0].second, 10) << "the later one came with the first";
    // The expected run is a and b at about 80 ms, then a alone at 160 and 240 ms.
    ASSERT_TRUE(waitFor([&] { return ticks.size() >= 4; }));
    EXPECT_EQ(ticks[2].first, 'a') << "the one that ended itself ticks no more";
    EXPECT_EQ(ticks[3].first, 'a');
}

// A backend from before felt receipts: asked once, answered as PostgREST does for a function
// it lacks, then left alone by every call of the kind; heartbeats go on as before.
TEST_F(NetworkRelayTest, AnOlderBackendWithoutReceiptsIsLeftAloneQuietly) {
    backend.answers[u"send_thump"_s] = {204, {}};
    make();
    int reported = 0;
    relay->onReceipts = [&](const std::vector<Receipt>&) { ++reported; };
    relay->connect(u"ABC123"_s);
    ASSERT_TRUE(waitFor([&] { return !backend.requestsTo(u"thump_receipts"_s).empty(); }));
    // The request has reached the backend, but the relay learns that the function is missing only
    // from the reply, which needs these turns of the loop.
    spin(50);
    relay->feltThumps({5});
    bool stored = false;
    relay->sendThump(u"tap"_s, u"Me"_s, [&](bool ok) { stored = ok; });
    // A stored thump normally makes the relay ask for receipts again, so this also tries that
    // path.
    ASSERT_TRUE(waitFor([&] { return stored; }));
    relay->feltThumps({6});
    // The other side's felt ring would normally start a receipts read as well; here it must not.
    backend.send(0, topic, u"broadcast"_s,
                 json(R"({"type": "broadcast", "event": "felt", "payload": {"ids": [1]}})"));
    // Gives a wrongly made call the time to arrive before the requests are counted.
    spin(100);
    EXPECT_EQ(backend.requestsTo(u"thump_receipts"_s).size(), 1u);
    EXPECT_TRUE(backend.requestsTo(u"felt_thumps"_s).empty()) << "known missing by then";
    EXPECT_EQ(reported, 0);
    EXPECT_TRUE(backend.framesWithEvent(u"broadcast"_s).size() == 1u) << "only the doorbell";
}
