// SPDX-License-Identifier: MIT
#include "relay/relay.h"
#include "scripted_backend.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString topic = u"realtime:thrumlet-ABC123"_s;

QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

class RelayTest : public ::testing::Test {
protected:
    void make(RelayTimings timings = {10s, 50ms, 2s}, BackendSettings settings = {}) {
        reconnect_ = timings.reconnect;
        if (settings.supabaseURL.isEmpty())
            settings = backend.settings();
        relay = Relay::create(u"me"_s, settings, timings);
        relay->onStatus = [this](const QString& status) { statuses.append(status); };
        relay->onPresence = [this](const PresenceMap& map) { presences.push_back(map); };
        relay->onThumps = [this](const std::vector<Thump>& thumps) {
            deliveries.push_back(thumps);
        };
    }

    void joinedRelay() {
        make();
        const std::size_t takes = backend.requestsTo(u"take_thumps"_s).size();
        relay->connect(u"ABC123"_s);
        ASSERT_TRUE(waitFor([&] { return relay->joined(); }));
        ASSERT_TRUE(
            waitFor([&] { return backend.requestsTo(u"take_thumps"_s).size() == takes + 1; }));
    }

    // Lets pending reconnects and replies run out so nothing outlives the test.
    void TearDown() override {
        if (relay)
            relay->connect(QString());
        spin(static_cast<int>(reconnect_.count()) + 30);
        relay.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ScriptedBackend backend;
    std::shared_ptr<Relay> relay;
    QStringList statuses;
    std::vector<PresenceMap> presences;
    std::vector<std::vector<Thump>> deliveries;

private:
    std::chrono::milliseconds reconnect_{0};
};

} // namespace

TEST_F(RelayTest, JoinsThenTracksAndTakesTheMailbox) {
    backend.answers[u"take_thumps"_s] = {
        200,
        R"([{"id": 2, "pattern": "tap"}, {"id": 1, "pattern": "heartbeat", "from_name": "Dad"}])"};
    make();
    const Meta meta{{u"name"_s, u"Mac"_s}, {u"state"_s, u"active"_s}};
    relay->track(meta);
    relay->connect(u"ABC123"_s);
    EXPECT_EQ(presences, std::vector<PresenceMap>{PresenceMap{}});

    ASSERT_TRUE(waitFor([&] { return !deliveries.empty(); }));
    EXPECT_EQ(statuses, (QStringList{u"Connecting…"_s, u"Connected"_s}));
    EXPECT_EQ(deliveries.front(),
              (std::vector<Thump>{{u"heartbeat"_s, u"Dad"_s}, {u"tap"_s, u"Partner"_s}}));

    ASSERT_TRUE(waitFor([&] { return backend.frames.size() >= 2; }));
    EXPECT_EQ(backend.frames[0].message, json(R"({"topic": "realtime:thrumlet-ABC123",
        "event": "phx_join", "ref": "1",
        "payload": {"config": {"broadcast": {"self": false}, "presence": {"key": "me"}}}})"));
    EXPECT_EQ(backend.frames[1].message, json(R"({"topic": "realtime:thrumlet-ABC123",
        "event": "presence", "ref": "2",
        "payload": {"type": "presence", "event": "track",
                    "payload": {"name": "Mac", "state": "active"}}})"));

    const HttpRequest take = backend.requestsTo(u"take_thumps"_s).at(0);
    EXPECT_EQ(take.method, "POST");
    EXPECT_EQ(take.json(), json(R"({"p_code": "ABC123", "p_me": "me"})"));
    EXPECT_EQ(take.headers.value("apikey"), "test-key");
    EXPECT_EQ(take.headers.value("content-type"), "application/json");
    // Qt's own transport headers are fine; nothing else of ours may go out.
    const QList<QByteArray> allowed = {
        "apikey",     "content-type",    "content-length",  "host",
        "connection", "accept-encoding", "accept-language", "user-agent"};
    for (const QByteArray& name : take.headers.keys())
        EXPECT_TRUE(allowed.contains(name)) << name.toStdString();

    relay->track({{u"state"_s, u"away"_s}});
    ASSERT_TRUE(waitFor([&] { return backend.framesWithEvent(u"presence"_s).size() == 2; }));
    EXPECT_EQ(backend.framesWithEvent(u"presence"_s)[1].value(u"payload"_s),
              QJsonValue(json(R"({"type": "presence", "event": "track",
                                  "payload": {"state": "away"}})")));
}

TEST_F(RelayTest, RefusedJoinIsReportedOnceAndNotRetried) {
    struct Case {
        const char* reply;
        QString status;
    };
    const Case cases[] = {
        {R"({"status": "error", "response": {"reason": "unmatched topic"}})",
         u"Join failed: {\"reason\":\"unmatched topic\"}"_s},
        {R"({"status": "error"})", u"Join failed: ?"_s},
        {R"({"response": "not allowed"})", u"Join failed: not allowed"_s},
        {R"({"status": true, "response": 5})", u"Join failed: 5"_s},
    };
    backend.autoJoin = false;
    for (const Case& c : cases) {
        statuses.clear();
        make();
        const int socket = backend.connections();
        const std::size_t joinsBefore = backend.framesWithEvent(u"phx_join"_s).size();
        relay->connect(u"ABC123"_s);
        ASSERT_TRUE(waitFor(
            [&] { return backend.framesWithEvent(u"phx_join"_s).size() == joinsBefore + 1; }));
        backend.reply(socket, u"1"_s, json(c.reply));
        ASSERT_TRUE(waitFor([&] { return statuses.size() == 2; })) << c.reply;
        spin(80);
        EXPECT_EQ(statuses, (QStringList{u"Connecting…"_s, c.status})) << c.reply;
        EXPECT_FALSE(relay->joined());
        EXPECT_EQ(backend.connections(), socket + 1);
    }
    EXPECT_TRUE(backend.requestsTo(u"take_thumps"_s).empty());
}

TEST_F(RelayTest, SecondConnectReplacesTheFirstSilently) {
    backend.autoJoin = false;
    make();
    relay->connect(u"ABC123"_s);
    ASSERT_TRUE(waitFor([&] { return backend.framesWithEvent(u"phx_join"_s).size() == 1; }));
    relay->connect(u"ABC123"_s);
    ASSERT_TRUE(waitFor([&] { return backend.framesWithEvent(u"phx_join"_s).size() == 2; }));
    spin(100);
    EXPECT_EQ(statuses, (QStringList{u"Connecting…"_s, u"Connecting…"_s}));
    EXPECT_EQ(presences.size(), 2u);

    const auto joins = backend.framesWithEvent(u"phx_join"_s);
    EXPECT_EQ(joins[0].value(u"ref"_s), u"1"_s);
    EXPECT_EQ(joins[1].value(u"ref"_s), u"2"_s);
    const int newest = backend.connections() - 1;
    backend.reply(newest, u"1"_s, json(R"({"status": "ok"})"));
    spin(50);
    EXPECT_FALSE(relay->joined());
    backend.reply(newest, u"2"_s, json(R"({"status": "ok"})"));
    ASSERT_TRUE(waitFor([&] { return relay->joined(); }));
    EXPECT_EQ(statuses.last(), u"Connected"_s);
}

TEST_F(RelayTest, LostConnectionRetriesWithANewJoin) {
    enum class Loss { close, error, drop };
    for (Loss loss : {Loss::close, Loss::error, Loss::drop}) {
        statuses.clear();
        const int first = backend.connections();
        joinedRelay();
        backend.send(first, topic, u"presence_state"_s,
                     json(R"({"A": {"metas": [{"phx_ref": "r1"}]}})"));
        ASSERT_TRUE(waitFor([&] { return !relay->presence().isEmpty(); }));

        if (loss == Loss::close)
            backend.send(first, topic, u"phx_close"_s, {});
        else if (loss == Loss::error)
            backend.send(first, topic, u"phx_error"_s, json(R"({"reason": "crash"})"));
        else
            backend.drop(first);
        ASSERT_TRUE(waitFor([&] { return statuses.size() == 3; }));
        EXPECT_EQ(statuses[2], u"Offline, retrying…"_s);
        EXPECT_FALSE(relay->joined());
        EXPECT_FALSE(relay->presence().isEmpty()) << "kept until the reconnect";

        ASSERT_TRUE(waitFor([&] { return relay->joined(); }));
        EXPECT_EQ(statuses, (QStringList{u"Connecting…"_s, u"Connected"_s, u"Offline, retrying…"_s,
                                         u"Connecting…"_s, u"Connected"_s}));
        EXPECT_TRUE(relay->presence().isEmpty());
        EXPECT_EQ(backend.connections(), first + 2);
        const auto joins = backend.framesWithEvent(u"phx_join"_s);
        EXPECT_GT(joins.back().value(u"ref"_s).toString().toInt(),
                  joins[joins.size() - 2].value(u"ref"_s).toString().toInt());
        relay->connect(QString());
    }
}

TEST_F(RelayTest, EmptyCodeDisconnectsForGood) {
    joinedRelay();
    relay->connect(QString());
    EXPECT_EQ(presences.back(), PresenceMap{});
    EXPECT_EQ(statuses.last(), u"Not paired"_s);
    EXPECT_FALSE(relay->joined());
    spin(150);
    EXPECT_EQ(statuses, (QStringList{u"Connecting…"_s, u"Connected"_s, u"Not paired"_s}));
    EXPECT_EQ(backend.connections(), 1);
}

TEST_F(RelayTest, UnusableBackendIsNotPaired) {
    make({10s, 50ms, 2s}, BackendSettings{u"http://example.com"_s, u"k"_s});
    relay->connect(u"ABC123"_s);
    EXPECT_EQ(statuses, QStringList{u"Not paired"_s});
    bool sent = true;
    relay->sendThump(u"tap"_s, u"Me"_s, [&](bool ok) { sent = ok; });
    ASSERT_TRUE(waitFor([&] { return !sent; }));
    spin(100);
    EXPECT_EQ(backend.connections(), 0);
    EXPECT_TRUE(backend.requests.empty());
}

TEST_F(RelayTest, OnlyThumpBroadcastsFetchTheMailbox) {
    joinedRelay();
    backend.send(0, topic, u"broadcast"_s, json(R"({"event": "wave"})"));
    spin(100);
    EXPECT_EQ(backend.requestsTo(u"take_thumps"_s).size(), 1u);

    backend.answers[u"take_thumps"_s] = {200, R"([{"id": 7, "pattern": "double"}])"};
    backend.send(0, topic, u"broadcast"_s,
                 json(R"({"type": "broadcast", "event": "thump", "payload": {}})"));
    ASSERT_TRUE(waitFor([&] { return !deliveries.empty(); }));
    EXPECT_EQ(deliveries, (std::vector<std::vector<Thump>>{{{u"double"_s, u"Partner"_s}}}));
}

TEST_F(RelayTest, MalformedFramesChangeNothing) {
    joinedRelay();
    const std::size_t presenceReports = presences.size();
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
    for (const char* frame : frames)
        backend.sendRaw(0, QString::fromUtf8(frame));
    backend.send(0, topic, u"presence_diff"_s,
                 json(R"({"joins": {"B": {"metas": [{"phx_ref": "b", "name": "Air"}]}}})"));
    ASSERT_TRUE(waitFor([&] { return presences.size() > presenceReports; }));
    spin(80);
    EXPECT_EQ(presences.size(), presenceReports + 1);
    EXPECT_EQ(presences.back(),
              (PresenceMap{{u"B"_s, {{u"b"_s, {{u"phx_ref"_s, u"b"_s}, {u"name"_s, u"Air"_s}}}}}}));
    EXPECT_EQ(statuses, (QStringList{u"Connecting…"_s, u"Connected"_s}));
    EXPECT_TRUE(relay->joined());
}

TEST_F(RelayTest, SendThumpOutcomes) {
    struct Case {
        HttpAnswer answer;
        bool joined;
        bool stored;
    };
    const Case cases[] = {
        {{204, {}}, true, true},  {{200, "not json"}, true, true},
        {{204, {}}, false, true}, {{401, R"({"code":"42501","message":"denied"})"}, true, false},
        {{500, {}}, true, false},
    };
    for (const Case& c : cases) {
        backend.answers[u"send_thump"_s] = c.answer;
        backend.autoJoin = c.joined;
        make();
        const int socket = backend.connections();
        relay->connect(u"ABC123"_s);
        ASSERT_TRUE(waitFor([&] { return backend.connections() == socket + 1; }));
        if (c.joined) {
            ASSERT_TRUE(waitFor([&] { return relay->joined(); }));
        }
        const std::size_t sendsBefore = backend.requestsTo(u"send_thump"_s).size();
        const std::size_t bellsBefore = backend.framesWithEvent(u"broadcast"_s).size();

        std::optional<bool> result;
        relay->sendThump(u"r:009"_s, u"Terminal"_s, [&](bool ok) { result = ok; });
        ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
        EXPECT_EQ(*result, c.stored) << c.answer.status;
        const auto sends = backend.requestsTo(u"send_thump"_s);
        ASSERT_EQ(sends.size(), sendsBefore + 1);
        EXPECT_EQ(sends.back().json(), json(R"({"p_code": "ABC123", "p_sender": "me",
                                              "p_from": "Terminal", "p_pattern": "r:009"})"));
        spin(50);
        const auto bells = backend.framesWithEvent(u"broadcast"_s);
        ASSERT_EQ(bells.size(), bellsBefore + (c.stored && c.joined ? 1 : 0)) << c.answer.status;
        if (bells.size() > bellsBefore) {
            EXPECT_EQ(bells.back().value(u"topic"_s), topic);
            EXPECT_EQ(
                bells.back().value(u"payload"_s),
                QJsonValue(json(R"({"type": "broadcast", "event": "thump", "payload": {}})")));
        }
    }
}

TEST_F(RelayTest, SendWithoutCodeFailsAtOnce) {
    make();
    std::optional<bool> result;
    relay->sendThump(u"tap"_s, u"Me"_s, [&](bool ok) { result = ok; });
    EXPECT_EQ(result, false);
    spin(50);
    EXPECT_TRUE(backend.requests.empty());
}

TEST_F(RelayTest, HasPushIsTrueOnlyForJsonTrue) {
    struct Case {
        HttpAnswer answer;
        bool expected;
    };
    const Case cases[] = {
        {{200, "true"}, true},      {{200, " true\n"}, true}, {{200, "false"}, false},
        {{200, "\"true\""}, false}, {{200, "null"}, false},   {{200, {}}, false},
        {{200, "[true]"}, false},   {{500, "true"}, false},
    };
    make();
    relay->setCode(u"ABC123"_s);
    for (const Case& c : cases) {
        backend.answers[u"has_push"_s] = c.answer;
        std::optional<bool> result;
        relay->hasPush([&](bool push) { result = push; });
        ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
        EXPECT_EQ(*result, c.expected) << c.answer.body.toStdString();
    }
    EXPECT_EQ(backend.requestsTo(u"has_push"_s).back().json(),
              json(R"({"p_code": "ABC123", "p_me": "me"})"));

    relay->setCode(QString());
    bool called = false;
    relay->hasPush([&](bool) { called = true; });
    spin(80);
    EXPECT_FALSE(called);
}

TEST_F(RelayTest, CallsOutliveOrDropWithTheRelayAsFitting) {
    backend.answers[u"has_push"_s] = {200, "true"};
    make();
    relay->setCode(u"ABC123"_s);
    std::optional<bool> push;
    std::optional<bool> sent;
    relay->hasPush([&](bool value) { push = value; });
    relay->sendThump(u"tap"_s, u"Me"_s, [&](bool ok) { sent = ok; });
    relay.reset();
    ASSERT_TRUE(waitFor([&] { return push.has_value() && sent.has_value(); }));
    EXPECT_TRUE(*push);
    EXPECT_FALSE(*sent);
}

TEST_F(RelayTest, UnansweredCallTimesOut) {
    backend.holdAnswers = true;
    make({10s, 50ms, 100ms});
    relay->setCode(u"ABC123"_s);
    std::optional<bool> sent;
    relay->sendThump(u"tap"_s, u"Me"_s, [&](bool ok) { sent = ok; });
    ASSERT_TRUE(waitFor([&] { return sent.has_value(); }, 1000));
    EXPECT_FALSE(*sent);
}

TEST_F(RelayTest, HeartbeatsRunWhileTheJoinIsPending) {
    backend.autoJoin = false;
    make({30ms, 50ms, 2s});
    relay->connect(u"ABC123"_s);
    ASSERT_TRUE(waitFor([&] { return backend.framesWithEvent(u"heartbeat"_s).size() >= 2; }));
    const auto beats = backend.framesWithEvent(u"heartbeat"_s);
    EXPECT_EQ(beats[0], json(R"({"topic": "phoenix", "event": "heartbeat", "payload": {},
                                 "ref": "2"})"));
    EXPECT_EQ(beats[1].value(u"ref"_s), u"3"_s);
    EXPECT_FALSE(relay->joined());
}
