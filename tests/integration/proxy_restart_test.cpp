// SPDX-License-Identifier: MIT
// The app's calls through Caddy, the reverse proxy people put in front of thrumlet-server:
// a proxy that restarts, and stops speaking HTTP/2 meanwhile, costs at most one failed call.
#include "patience.h"
#include "relay/rpc_client.h"
#include "scripted_backend.h"
#include "server_process.h"
#include "server_test_support.h"
#include "test_ca.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The probe's listener closes on return, which leaves the port free for Caddy to bind.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Caddy on `port` with the leaf certificate, passing everything on to `upstream`, speaking
// the HTTP versions of `protocols` ("h1 h2" is its default).
class Caddy {
public:
    Caddy(quint16 port, unsigned short upstream, const server::CertificateFiles& leaf,
          const QString& protocols) {
        QFile file(home_.filePath(u"Caddyfile"_s));
        // On failure `ready_` stays false, and the test stops at its ready() check.
        if (!file.open(QIODevice::WriteOnly))
            return;
        // All five values go in through one arg() call, so a percent sign inside a path is not
        // taken for another placeholder.
        file.write(
            u"{\n\tadmin off\n\tauto_https off\n"
            "\tservers {\n\t\tprotocols %1\n\t}\n}\n"
            "https://127.0.0.1:%2 {\n\tbind 127.0.0.1\n\ttls %3 %4\n\treverse_proxy 127.0.0.1:%5\n}\n"_s
                .arg(protocols, QString::number(port), QString::fromStdString(leaf.chain),
                     QString::fromStdString(leaf.key), QString::number(upstream))
                .toUtf8());
        file.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Caddy keeps its state under these directories; pointing them at the temporary home keeps
        // it away from the user's own and lets each instance start fresh.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            environment.insert(QString::fromLatin1(name), home_.path());
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(u"caddy"_s,
                       {u"run"_s, u"--config"_s, file.fileName(), u"--adapter"_s, u"caddyfile"_s});
        // Ready means that the port accepts a TCP connection; no TLS is spoken yet. If Caddy fails
        // to start, the wait runs out and leaves false.
        ready_ = waitFor(
            [port] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port);
                return probe.waitForConnected(100);
            },
            patient(10000));
    }
    ~Caddy() {
        process_.terminate();
        if (!process_.waitForFinished(patient(5000)))
            process_.kill();
        // Waits for the end after a kill as well, so the port is released before the next Caddy is
        // started on it.
        process_.waitForFinished();
    }
    bool ready() const { return ready_; }
    QString output() { return QString::fromUtf8(process_.readAll()); }

private:
    QTemporaryDir home_;
    QProcess process_;
    bool ready_ = false;
};

bool storeOne(RpcClient& calls) {
    std::optional<bool> stored;
    calls.call(u"send_thump"_s,
               QJsonObject{{u"p_code"_s, u"PROXY1"_s},
                           {u"p_sender"_s, u"device-a"_s},
                           {u"p_from"_s, u"Anna"_s},
                           {u"p_pattern"_s, u"tap"_s}},
               [&](const CallAnswer& answer) { stored = answer.value.has_value(); });
    // The callback writes to a local variable, so the wait is set longer than the client's 10 s
    // request time-out: even a call that gets no reply should be answered before this function
    // returns.
    waitFor([&] { return stored.has_value(); }, patient(15000));
    return stored.value_or(false);
}

} // namespace

TEST(BehindCaddy, ARestartThatDropsHttp2CostsAtMostOneCall) {
    server::TestCa ca;
    const server::CertificateFiles leaf = ca.issue("proxy", "DNS:localhost,IP:127.0.0.1");
    server::testing::TempDirectory data;
    server::ServerProcess server({"--data", data.path()});
    const quint16 port = freePort();
    BackendSettings settings{u"https://127.0.0.1:%1"_s.arg(port),
                             QString::fromStdString(server::testing::key),
                             QString::fromStdString(ca.certificate())};
    // One client lives through both proxies. A new one after the restart would have no old
    // connection or HTTP/2 habit to get over, and the test would show nothing.
    RpcClient calls(settings, 10s);

    auto caddy = std::make_unique<Caddy>(port, server.port(), leaf, u"h1 h2"_s);
    ASSERT_TRUE(caddy->ready()) << caddy->output().toStdString();
    ASSERT_TRUE(storeOne(calls)) << caddy->output().toStdString();
    // A second call, so that the client has also gone on using the proxy after its first contact.
    ASSERT_TRUE(storeOne(calls));

    // The old proxy must be gone first. Assigning straight over it would build the new one while
    // the old one still held the port.
    caddy.reset();
    caddy = std::make_unique<Caddy>(port, server.port(), leaf, u"h1"_s);
    ASSERT_TRUE(caddy->ready()) << caddy->output().toStdString();
    int failed = 0;
    // Counts the failures before the first success. One failed call and then a good one gives 1,
    // which passes; if nothing works, the loop ends after the sixth call with 5.
    while (!storeOne(calls) && failed < 5)
        ++failed;
    EXPECT_LE(failed, 1) << "calls failed after the restart";
    EXPECT_TRUE(storeOne(calls)) << "and the next one after that";
}
