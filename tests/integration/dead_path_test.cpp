// SPDX-License-Identifier: MIT
// A relay on a path that dies without a word, between it and a real thrumlet-server: it
// notices within the heartbeat's bound, comes back once the path does, and takes the mailbox.
#include "connection_states.h"
#include "fault_proxy.h"
#include "patience.h"
#include "relay/relay.h"
#include "relay/rpc_client.h"
#include "scripted_backend.h"
#include "server_process.h"
#include "server_test_support.h"

#include <QElapsedTimer>
#include <csignal>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The bounds in the tests follow from these values: up to 300 ms until the next heartbeat and 300
// ms for its reply make 600 ms until a silent path is noticed.
constexpr RelayTimings quick{.heartbeat = 300ms,
                             .reconnect = 200ms,
                             .requestTimeout = 5s,
                             .heartbeatReply = 300ms,
                             .reconnectLongest = 1s,
                             .checkReply = 300ms};

const QString code = u"DEADPA"_s;

BackendSettings settingsFor(quint16 port) {
    return {u"http://127.0.0.1:%1"_s.arg(port), QString::fromStdString(server::testing::key)};
}

class DeadPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The relay is given the proxy's port, not the server's, so what a test does to the proxy
        // happens on this relay's path. Both callbacks are set before connect() so that no report
        // or thump is missed.
        relay = networkRelays(quick)(u"listening-device"_s, settingsFor(proxy.port()));
        relay->onStatus = [this](const ConnectionState& state) { statuses.append(state); };
        relay->onThumps = [this](const std::vector<Thump>& thumps) {
            delivered.insert(delivered.end(), thumps.begin(), thumps.end());
        };
        relay->connect(code);
        ASSERT_TRUE(waitFor([&] { return relay->joined(); }, patient(5000)));
    }
    void TearDown() override {
        // The callbacks write to the fixture's lists, so the relay is wound down and released
        // here, while those lists still exist.
        relay->connect(QString());
        spin(50);
        relay.reset();
    }

    // Stored straight at the server, without ringing the channel: only a join reads it.
    void storeQuietly(const QString& pattern) {
        // This client goes to the server's own port and so works while the proxy swallows
        // everything.
        RpcClient direct(settingsFor(server.port()), 5s);
        // Two answers in one: the optional is empty until the call is answered, and its value then
        // says whether the answer carried a result. A missing answer and a refused call thus fail
        // on different lines.
        std::optional<bool> stored;
        direct.call(u"send_thump"_s,
                    QJsonObject{{u"p_code"_s, code},
                                {u"p_sender"_s, u"sending-device"_s},
                                {u"p_from"_s, u"Anna"_s},
                                {u"p_pattern"_s, pattern}},
                    [&](const CallAnswer& answer) { stored = answer.value.has_value(); });
        ASSERT_TRUE(waitFor([&] { return stored.has_value(); }, patient(5000)));
        ASSERT_TRUE(*stored);
    }

    // How long until the relay reports `state`, or nothing within the patience.
    std::optional<qint64> untilReported(const ConnectionState& state) {
        QElapsedTimer clock;
        clock.start();
        // Only reports that come after this point count. After SetUp the list is connecting,
        // connected, so `seen` is 2 and mid(2) starts out empty; the old `connected` cannot
        // satisfy a wait for a new one.
        const qsizetype seen = statuses.size();
        if (!waitFor([&] { return statuses.mid(seen).contains(state); }, patient(10000)))
            return std::nullopt;
        return clock.elapsed();
    }

    // The order of these members matters: the proxy needs the server's port. Destruction runs the
    // other way, so the server is gone before its data directory is.
    server::testing::TempDirectory data;
    server::ServerProcess server{{"--data", data.path()}};
    FaultProxy proxy{server.port()};
    std::shared_ptr<Relay> relay;
    ConnectionStateList statuses;
    std::vector<Thump> delivered;
};

} // namespace

TEST_F(DeadPathTest, BlackholedPathGoesOfflineAndComesBackForTheMailbox) {
    proxy.blackhole();
    const auto offlineAfter = untilReported(offline);
    ASSERT_TRUE(offlineAfter) << "still " << ::testing::PrintToString(statuses);
    // One heartbeat interval and its reply time, with room for a busy machine.
    EXPECT_LT(*offlineAfter, patient(600 + 400));

    storeQuietly(u"tap"_s);
    // A second is several times the 200 ms reconnect wait, so there is time for attempts that must
    // fail.
    spin(1000);
    EXPECT_FALSE(relay->joined()) << "every attempt meanwhile dies on the silent path";
    proxy.pass();
    ASSERT_TRUE(untilReported(connected));
    // Being connected and having the mailbox are waited for separately, because the thumps reach
    // the test through a callback of their own.
    ASSERT_TRUE(waitFor([&] { return !delivered.empty(); }, patient(5000)));
    // Comparing the whole list also catches a thump that is delivered twice.
    EXPECT_EQ(delivered, (std::vector<Thump>{{u"tap"_s, u"Anna"_s}}));
}

TEST_F(DeadPathTest, FrozenServerIsOfflineUntilItRuns) {
    // This has to come before the stop, since a frozen server could not answer the call. The relay
    // is already joined, so it gets the thump only when it joins again.
    storeQuietly(u"double"_s);
    // A stopped process keeps its sockets open, so no close or reset reaches the relay; only the
    // missing heartbeat reply gives the server away.
    server.signal(SIGSTOP);
    const auto offlineAfter = untilReported(offline);
    // The server is woken before the result is checked, because a failing ASSERT leaves the test
    // at once and would leave the process stopped.
    server.signal(SIGCONT);
    ASSERT_TRUE(offlineAfter) << "still " << ::testing::PrintToString(statuses);
    EXPECT_LT(*offlineAfter, patient(600 + 400));
    ASSERT_TRUE(untilReported(connected));
    ASSERT_TRUE(waitFor([&] { return !delivered.empty(); }, patient(5000)));
    EXPECT_EQ(delivered, (std::vector<Thump>{{u"double"_s, u"Anna"_s}}));
}

TEST_F(DeadPathTest, SlowPathWithinTheReplyTimeStaysConnected) {
    proxy.delay(50ms);
    // Two seconds at 300 ms a heartbeat is about six of them, each answered late but within the
    // 300 ms allowed.
    spin(2000);
    EXPECT_EQ(statuses, (ConnectionStateList{connecting, connected}));
}

TEST_F(DeadPathTest, ResetPathReconnects) {
    proxy.reset();
    // As each wait counts only later reports, the two together prove the order: offline first,
    // then connected.
    ASSERT_TRUE(untilReported(offline));
    ASSERT_TRUE(untilReported(connected));
}
