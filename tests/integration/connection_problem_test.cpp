// SPDX-License-Identifier: MIT
// Why a relay is offline, as a real thrumlet-server on loopback gives it cause to be: nothing
// listening, a wrong key, a certificate from a CA the client does not trust, a limit.
#include "connection_states.h"
#include "patience.h"
#include "relay/relay.h"
#include "scripted_backend.h"
#include "server_process.h"
#include "server_test_support.h"
#include "test_ca.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Short enough that the tests see a second attempt, which must keep the cause.
constexpr RelayTimings quick{.heartbeat = 1s,
                             .reconnect = 100ms,
                             .requestTimeout = 5s,
                             .heartbeatReply = 1s,
                             .reconnectLongest = 200ms};

// Held as a QString because BackendSettings takes it in that form; every case but the wrong-key
// one uses it.
const QString serverKey = QString::fromStdString(server::testing::key);

// The system picks the port, as listen() is given none. The probe closes when the function
// returns, so the number belongs to a port that was free a moment ago and that this test no longer
// listens on.
quint16 unusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The status callback captures `this`, so a Watched has to stay where it was built: the reports of
// a copied or moved one would still go to the first object's list.
struct Watched {
    std::shared_ptr<Relay> relay;
    ConnectionStateList statuses;

    Watched(const BackendSettings& settings, const QString& device) {
        // The callback is set before a test calls connect() with a code, so the list holds the
        // reports from the first attempt on.
        relay = networkRelays(quick)(device, settings);
        relay->onStatus = [this](const ConnectionState& state) { statuses.append(state); };
    }
    ~Watched() {
        // Members are destroyed only after this body, so whatever the relay still reports during
        // the spin finds `statuses` alive.
        relay->connect(QString());
        spin(300);
    }
    // Offline for `problem`, and connecting again with it still said.
    bool offlineFor(ConnectionProblem problem) {
        const ConnectionState down{ConnectionState::Kind::offline, {}, problem};
        const ConnectionState retrying{ConnectionState::Kind::connecting, {}, problem};
        // Both states must be in the list, in whichever order. The list is never cleared, so a
        // state that lasted a moment between two polls still counts.
        return waitFor([&] { return statuses.contains(down) && statuses.contains(retrying); },
                       patient(5000));
    }
};

} // namespace

TEST(ConnectionProblem, EachCauseTheServerGivesIsToldApart) {
    server::TestCa ca;
    const server::CertificateFiles leaf = ca.issue("server", "DNS:localhost,IP:127.0.0.1");
    server::testing::TempDirectory plainData;
    server::testing::TempDirectory tlsData;
    server::ServerProcess plain({"--data", plainData.path()});
    server::ServerProcess tls(
        {"--data", tlsData.path(), "--tls-cert", leaf.chain, "--tls-key", leaf.key});
    const QString plainUrl = u"http://127.0.0.1:%1"_s.arg(plain.port());
    const QString tlsUrl = u"https://127.0.0.1:%1"_s.arg(tls.port());

    struct Case {
        const char* what;
        BackendSettings settings;
        ConnectionProblem problem;
    };
    // unusedPort() runs here, after both servers have their ports, so it cannot return one they
    // are listening on.
    const Case cases[] = {
        {"nothing listening",
         {u"http://127.0.0.1:%1"_s.arg(unusedPort()), serverKey},
         ConnectionProblem::unreachable},
        {"a key the server does not hold",
         {plainUrl, u"not-the-key"_s},
         ConnectionProblem::keyRefused},
        {"a CA the client does not trust",
         {tlsUrl, serverKey},
         ConnectionProblem::certificateNotTrusted},
    };
    for (const Case& c : cases) {
        // Each case has a Watched of its own: its list starts empty, and its relay is let go
        // before the next case begins.
        Watched watched(c.settings, u"device-a"_s);
        watched.relay->connect(u"REASON"_s);
        EXPECT_TRUE(watched.offlineFor(c.problem))
            << c.what << ": " << ::testing::PrintToString(watched.statuses);
    }

    // The same server is fine with its CA trusted: the cause was the certificate alone.
    Watched trusting({tlsUrl, serverKey, QString::fromStdString(ca.certificate())}, u"device-a"_s);
    trusting.relay->connect(u"REASON"_s);
    EXPECT_TRUE(waitFor([&] { return trusting.relay->joined(); }, patient(5000)))
        << ::testing::PrintToString(trusting.statuses);
}

TEST(ConnectionProblem, AJoinOverTheAddressLimitIsToldAsALimit) {
    server::testing::TempDirectory data;
    server::ServerProcess server({"--data", data.path(), "--joins-per-minute", "1"});
    const BackendSettings settings{u"http://127.0.0.1:%1"_s.arg(server.port()), serverKey};

    Watched first(settings, u"device-a"_s);
    first.relay->connect(u"LIMITS"_s);
    // The first device has to be joined before the second one starts. Otherwise either of them
    // could use up the single join that the server allows per minute, and the outcome would depend
    // on timing.
    ASSERT_TRUE(waitFor([&] { return first.relay->joined(); }, patient(5000)));
    // The comparison is exact, so a drop or a second attempt by the first device would fail it
    // too.
    EXPECT_EQ(first.statuses, (ConnectionStateList{connecting, connected}));

    // Another device id but the same loopback address, which is what the limit counts by.
    Watched second(settings, u"device-b"_s);
    second.relay->connect(u"LIMITS"_s);
    EXPECT_TRUE(second.offlineFor(ConnectionProblem::limited))
        << ::testing::PrintToString(second.statuses);
}
