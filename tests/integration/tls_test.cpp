// SPDX-License-Identifier: MIT
// thrumlet-server's own TLS and its push sender's, against Qt's TLS stack on loopback, with
// certificates from a throw-away CA.
#include "child_process.h"
#include "https_endpoint.h"
#include "patience.h"
#include "server_process.h"
#include "test_ca.h"
#include "test_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/wait.h>

using namespace thrumlet::server;
using thrumlet::testing::HttpsEndpoint;
using namespace std::chrono_literals;

namespace {

const std::string key = THRUMLET_DEFAULT_KEY;
const std::string loopbackNames = "DNS:localhost,IP:127.0.0.1";

// The test CA is added to the default ones, not put in their place. The configuration is a copy,
// so other connections in this process are unaffected.
QSslConfiguration trusting(const TestCa& ca) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QString::fromStdString(ca.certificate()));
    return configuration;
}

// The common name of the certificate a new connection is shown, or empty when the handshake
// does not complete.
QString servedName(unsigned short port, const QSslConfiguration& configuration) {
    QSslSocket socket;
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted(QStringLiteral("localhost"), port);
    // No TLS errors are ignored, so a certificate that is untrusted or made out to another name
    // also ends here, as does a connection the server closes early.
    if (!socket.waitForEncrypted(10000))
        return {};
    return socket.peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0);
}

// A frame that is not a JSON object, or has no event, gives an empty string and so matches none of
// the names waited for.
QString eventOf(const QString& frame) {
    return QJsonDocument::fromJson(frame.toUtf8()).object().value(u"event").toString();
}

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        // mkdtemp() writes the chosen name over the six X characters, so it needs a writable
        // string of its own.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "thrumlet-tls-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    // Takes everything inside along. The tests declare the directory before the server that uses
    // it, so the server is destroyed first.
    ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

} // namespace

TEST(ServerTls, HangUpServesARenewedCertificateWhileOpenSocketsStayJoined) {
    TestCa ca;
    TemporaryDirectory data;
    const CertificateFiles first = ca.issue("first", loopbackNames);
    // The server is given copies under fixed paths, so that a renewal can replace the files while
    // the command line stays the same.
    const std::string chain = data.path() + "/chain.pem";
    const std::string privateKey = data.path() + "/key.pem";
    std::filesystem::copy_file(first.chain, chain);
    std::filesystem::copy_file(first.key, privateKey);
    ServerProcess server({"--data", data.path(), "--tls-cert", chain, "--tls-key", privateKey});
    EXPECT_EQ(servedName(server.port(), trusting(ca)), u"first");

    QWebSocket open;
    open.setSslConfiguration(trusting(ca));
    QStringList received;
    // Only event names are kept, which is all the waits below look for.
    QObject::connect(&open, &QWebSocket::textMessageReceived,
                     [&](const QString& frame) { received.append(eventOf(frame)); });
    bool dropped = false;
    QObject::connect(&open, &QWebSocket::disconnected, [&] { dropped = true; });
    open.open(QUrl(QString::fromStdString("wss://localhost:" + std::to_string(server.port()) +
                                          "/realtime/v1/websocket?vsn=1.0.0&apikey=" + key)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.state() == QAbstractSocket::ConnectedState; },
                                thrumlet::testing::patient(10000)));
    // The two raw literals join into a single JSON frame; the split falls right after "config":.
    open.sendTextMessage(QStringLiteral(
        R"({"topic":"realtime:thrumlet-RENEW1","event":"phx_join","payload":{"config":)"
        R"({"broadcast":{"self":false},"presence":{"key":"desk"}}},"ref":"1"})"));
    // Presence state is taken as the sign that the join is done, so the certificate is changed
    // only once the socket is really in a channel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.contains(u"presence_state"); },
                                thrumlet::testing::patient(10000)));

    // Same CA and same names, so a client that trusted the first certificate accepts this one.
    // Only the common name differs, and servedName() tells them apart by it.
    const CertificateFiles renewed = ca.issue("renewed", loopbackNames);
    std::filesystem::copy_file(renewed.chain, chain,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(renewed.key, privateKey,
                               std::filesystem::copy_options::overwrite_existing);
    // The signal comes after both files are in place, because a certificate loads only together
    // with the key that belongs to it.
    server.signal(SIGHUP);
    // The signal returns before the server has acted on it. Without waiting for this line, the
    // next connection could still be shown the old certificate.
    ASSERT_TRUE(server.waitForOutput("reloaded its TLS certificate", 10s)) << server.output();
    EXPECT_EQ(servedName(server.port(), trusting(ca)), u"renewed");

    // A file that does not load leaves the renewed pair in service.
    std::filesystem::resize_file(privateKey, 10);
    // Ten bytes are no more than the beginning of a PEM header, so the key cannot be parsed while
    // the chain beside it is still good.
    server.signal(SIGHUP);
    ASSERT_TRUE(server.waitForOutput("TLS certificate not reloaded", 10s)) << server.output();
    EXPECT_EQ(servedName(server.port(), trusting(ca)), u"renewed");

    // Cleared so that a reply to the join, which has the same event name, cannot pass for the
    // answer to the heartbeat.
    received.clear();
    open.sendTextMessage(
        QStringLiteral(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"2"})"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.contains(u"phx_reply"); },
                                thrumlet::testing::patient(10000)));
    // The flag is set by a disconnect at whatever moment, so this covers both reloads and not just
    // the present state.
    EXPECT_FALSE(dropped);
}

TEST(ServerTls, TheJoinPageComesOverTheServersOwnTlsAndOpensTheAppThere) {
    TestCa ca;
    TemporaryDirectory data;
    const CertificateFiles leaf = ca.issue("join", loopbackNames);
    ServerProcess server({"--data", data.path(), "--tls-cert", leaf.chain, "--tls-key", leaf.key});
    const QString base = QStringLiteral("https://localhost:%1").arg(server.port());
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(base + QStringLiteral("/join/K7PQ2M")));
    request.setSslConfiguration(trusting(ca));
    QNetworkReply* reply = network.get(request);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reply->isFinished(); }, thrumlet::testing::patient(10000)));
    // No TLS errors are ignored on this request, so NoError also says that the server's
    // certificate was accepted.
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
              QStringLiteral("text/html; charset=utf-8"));
    // Only the beginning is fixed; the rest of the policy may change without breaking this test.
    EXPECT_TRUE(reply->rawHeader("Content-Security-Policy").startsWith("default-src 'none'"));
    // In the expected link, arg() fills just the lowest-numbered marker: %1 becomes the port,
    // while %3A and %2F stay as escapes for a colon and a slash. The ampersand is looked for as
    // &amp; because this is the page's HTML source. The key's value is left out of the comparison.
    const QString page = QString::fromUtf8(reply->readAll());
    // The link a phone or browser opens names this very server, over https.
    EXPECT_TRUE(page.contains(QStringLiteral("thrumlet://join/K7PQ2M?backend=https%3A%2F%2F"
                                             "localhost%3A%1&amp;key=")
                                  .arg(server.port())))
        << page.toStdString();
    reply->deleteLater();
}

TEST(ServerTls, StalledHandshakesHoldTheirAddressSlotAndAreCutOff) {
    TestCa ca;
    TemporaryDirectory data;
    const CertificateFiles leaf = ca.issue("localhost", loopbackNames);
    ServerProcess server({"--data", data.path(), "--tls-cert", leaf.chain, "--tls-key", leaf.key,
                          "--max-connections-per-ip", "2"});
    // Two connections that never start their handshake use up the address's share.
    QTcpSocket stalled[2];
    // A plain QTcpSocket completes the TCP connection but sends no TLS greeting, so the server is
    // left waiting for one.
    for (QTcpSocket& socket : stalled) {
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(socket.waitForConnected(5000));
    }
    // The third connection from the address is over the limit of 2, so no handshake completes.
    // This shows that a slot is taken on connecting, not once TLS is up.
    EXPECT_TRUE(servedName(server.port(), trusting(ca)).isEmpty());
    // The request time-out ends them; then the address may connect again.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The sockets learn of the server's close only while the event loop runs, which
            // qWaitFor() sees to between checks.
            return stalled[0].state() == QAbstractSocket::UnconnectedState &&
                   stalled[1].state() == QAbstractSocket::UnconnectedState;
        },
        thrumlet::testing::patient(25000)));
    // The same call that failed above now succeeds, so the full address share was the reason and
    // not the certificate.
    EXPECT_EQ(servedName(server.port(), trusting(ca)), u"localhost");
}

TEST(PushOverHttps, DeliversToAVerifiedEndpointAndRefusesAnUnverifiableOne) {
    TestCa ca;
    TemporaryDirectory data;
    const CertificateFiles trusted = ca.issue("phone", loopbackNames);
    // Signed by itself and not by the CA, so it fails the sender's check although its names are
    // right.
    const CertificateFiles untrusted = ca.selfSigned("impostor", loopbackNames);
    HttpsEndpoint phone(trusted.chain, trusted.key);
    HttpsEndpoint impostor(untrusted.chain, untrusted.key);
    // OpenSSL's own variable names the CA file the push sender trusts.
    ServerProcess server({"--data", data.path(), "--allow-http-push-loopback"}, {},
                         {{"SSL_CERT_FILE", ca.certificate()}});
    const auto call = [&](const std::string& function, const nlohmann::json& body) {
        return httpPost(server.port(), "/rest/v1/rpc/" + function, body.dump(), {{"apikey", key}})
            .status;
    };
    ASSERT_EQ(call("register_push", {{"p_code", "PUSHED"},
                                     {"p_me", "phone"},
                                     {"p_endpoint", phone.url("/push/phone-token")}}),
              204u);
    // Registering succeeds for this endpoint too; its certificate comes into play only when a push
    // is sent.
    ASSERT_EQ(call("register_push", {{"p_code", "FAKED1"},
                                     {"p_me", "phone"},
                                     {"p_endpoint", impostor.url("/push/impostor-token")}}),
              204u);
    // One thump for each code, so that each endpoint has exactly one pairing whose push is due.
    for (const char* code : {"PUSHED", "FAKED1"})
        ASSERT_EQ(
            call(
                "send_thump",
                {{"p_code", code}, {"p_sender", "desk"}, {"p_from", "Desk"}, {"p_pattern", "tap"}}),
            204u);

    // Waits for the finished answer and not just for the body, so the exchange is over before the
    // server is stopped.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return phone.answered() > 0; }, thrumlet::testing::patient(15000)));
    // The code in the body shows that the push belongs to this endpoint's own pairing.
    EXPECT_EQ(QJsonDocument::fromJson(phone.bodies().front()).object().value(u"code").toString(),
              u"PUSHED");
    // The endpoints answer from this thread's event loop, so it keeps running while waiting.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.waitForOutput("push to https://127.0.0.1:", 20ms); },
                        thrumlet::testing::patient(30000)))
        << server.output();
    // The sender gives up during the handshake, so not even the request reaches the endpoint.
    EXPECT_TRUE(impostor.bodies().isEmpty());
    // Stopped first, so that the log checks below see the server's whole output.
    server.stop(SIGTERM);
    EXPECT_NE(server.output().find("certificate verify failed"), std::string::npos)
        << server.output();
    // Both endpoint paths end in "token", so this one word shows whether the log gives away the
    // part of the address that has to stay private.
    EXPECT_EQ(server.output().find("token"), std::string::npos) << server.output();
}

namespace {

constexpr auto patience = 20s;

unsigned short freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The first ```caddyfile block of the operator guide, as a person would copy it.
std::string documentedCaddyfile() {
    std::ifstream file(std::string(THRUMLET_SOURCE_DIR) + "/docs/operator.md");
    std::stringstream text;
    text << file.rdbuf();
    const std::string guide = text.str();
    // The 13 used below is the length of this fence line: three backticks, nine letters and the
    // newline.
    const auto start = guide.find("```caddyfile\n");
    // If the opening fence is absent, `start` is npos and the sum wraps round to 12. That search
    // is harmless, as its result is dropped by the check that follows.
    const auto end = guide.find("```", start + 13);
    if (start == std::string::npos || end == std::string::npos)
        return {};
    return guide.substr(start + 13, end - start - 13);
}

// The command-line client of the app with a configuration home of its own.
class AppOverTls : public ::testing::Test {
protected:
    // The directory has to exist before pointAt() writes to it, since ofstream creates files but
    // not directories.
    void SetUp() override { std::filesystem::create_directories(config_ / "thrumlet"); }
    void TearDown() override { std::filesystem::remove_all(home_.path()); }

    void pointAt(const std::string& url, const std::string& caLine) {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before an app process reads it. Each call replaces the former settings; an empty
        // `caLine` leaves the app without an extra CA.
        std::ofstream(config_ / "thrumlet" / "backend.conf")
            << "url=" << url << "\nkey=" << key << "\n"
            << caLine;
    }

    // The vector is taken by value, so the program's path can be put in front without touching the
    // caller's. The offscreen platform lets the app run without a display.
    std::unique_ptr<ChildProcess> app(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), THRUMLET_APP_BINARY);
        return std::make_unique<ChildProcess>(
            arguments, std::map<std::string, std::string>{{"XDG_CONFIG_HOME", config_.string()},
                                                          {"QT_QPA_PLATFORM", "offscreen"}});
    }

    void expectPairing(const std::string& code) {
        const auto listener = app({"--listen", code});
        // The sender starts only after this, so a connection that fails is reported here and not
        // as a thump that did not arrive.
        ASSERT_TRUE(listener->waitForLine("status: Connected", patience)) << listener->output();
        const auto sender = app({"--send", code, "heartbeat"});
        EXPECT_TRUE(listener->waitForLine("thump: heartbeat from Terminal", patience))
            << listener->output() << sender->output();
        const int status = sender->waitForExit(patience);
        // The exit code is meaningful only if the process ended by itself, so that is checked
        // first.
        ASSERT_TRUE(WIFEXITED(status)) << sender->output();
        EXPECT_EQ(WEXITSTATUS(status), 0) << sender->output();
    }

    // `config_` is built from `home_` and therefore has to stay below it.
    TestCa ca_;
    TemporaryDirectory home_;
    std::filesystem::path config_ = std::filesystem::path(home_.path()) / "config";
};

} // namespace

TEST_F(AppOverTls, PairsThroughTheServersOwnTls) {
    const CertificateFiles leaf = ca_.issue("localhost", loopbackNames);
    ServerProcess server(
        {"--data", home_.path() + "/data", "--tls-cert", leaf.chain, "--tls-key", leaf.key});
    pointAt("https://localhost:" + std::to_string(server.port()), "ca=" + ca_.certificate());
    expectPairing("TLSOWN");
}

TEST_F(AppOverTls, PairsThroughCaddyInFrontOfAPlainServer) {
    const CertificateFiles leaf = ca_.issue("localhost", loopbackNames);
    ServerProcess server({"--data", home_.path() + "/data"});
    const unsigned short proxyPort = freeLoopbackPort();
    // The documented block gets three edits: the site address, the upstream port, and extra lines
    // for TLS and binding. The last one replaces only the first opening brace, so those lines go
    // to the top of the site block and not into a nested one.
    std::string site = documentedCaddyfile();
    // A replacement that matches nothing changes nothing and raises no error, so a guide that no
    // longer uses this name has to be caught here.
    ASSERT_NE(site.find("thrumlet.example.org"), std::string::npos) << site;
    site = std::regex_replace(site, std::regex("thrumlet\\.example\\.org"),
                              "https://localhost:" + std::to_string(proxyPort));
    site = std::regex_replace(site, std::regex("127\\.0\\.0\\.1:54321"),
                              "127.0.0.1:" + std::to_string(server.port()));
    // This machine's stand-ins for what Caddy does on a VPS: the test CA instead of an ACME
    // certificate, loopback only, no admin endpoint or port-80 redirect.
    site = std::regex_replace(site, std::regex("\\{\\n"),
                              "{\n\ttls " + leaf.chain + " " + leaf.key + "\n\tbind 127.0.0.1\n",
                              std::regex_constants::format_first_only);
    const std::string caddyfile = home_.path() + "/Caddyfile";
    // Caddy accepts its global options only as the first block, so they are written ahead of the
    // site.
    std::ofstream(caddyfile) << "{\n\tadmin off\n\tauto_https disable_redirects\n}\n" << site;
    // `exec` puts Caddy in the shell's place, so a signal to the child reaches Caddy itself. The
    // path comes in as $0 and needs no quoting of its own, and the redirection joins the error
    // stream to the output shown on failure.
    ChildProcess caddy(
        {"/bin/sh", "-c", "exec caddy run --adapter caddyfile --config \"$0\" 2>&1", caddyfile},
        {{"HOME", home_.path()},
         {"XDG_DATA_HOME", home_.path() + "/caddy-data"},
         {"XDG_CONFIG_HOME", home_.path() + "/caddy-config"}});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll uses a new socket. It shows only that Caddy is listening; the pairing
            // below is what tests TLS.
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, proxyPort);
            return probe.waitForConnected(200);
        },
        thrumlet::testing::patient(20000)))
        << caddy.output();
    // The app is told the proxy's port and never the server's, so a pairing can only have come
    // through Caddy.
    pointAt("https://localhost:" + std::to_string(proxyPort), "ca=" + ca_.certificate());
    expectPairing("TLSPRX");
}

TEST_F(AppOverTls, UntrustedOrWrongNameCertificateKeepsTheClientOffline) {
    struct Case {
        const char* name;
        CertificateFiles served;
        // Decides whether the app's settings name the test CA. If they do not, even a good
        // certificate from it must be refused.
        bool trustTestCa;
        bool trySending; // once is enough: a send waits out its whole time-out
    };
    // Each case breaks one thing: the first has the right name but an unknown CA, the second a
    // known CA but another name, the third the right name but no CA behind it.
    const Case cases[] = {
        {"a CA the app was not told about", ca_.issue("localhost", loopbackNames), false, false},
        {"a certificate for another name", ca_.issue("elsewhere", "DNS:elsewhere.example"), true,
         true},
        {"a self-signed certificate", ca_.selfSigned("selfsigned", loopbackNames), true, false},
    };
    for (const Case& c : cases) {
        // Lives for one turn of the loop, so the next case can start a server on the same data
        // directory. The listener, declared later, is ended before it.
        ServerProcess server({"--data", home_.path() + "/data", "--tls-cert", c.served.chain,
                              "--tls-key", c.served.key});
        pointAt("https://localhost:" + std::to_string(server.port()),
                c.trustTestCa ? "ca=" + ca_.certificate() : "");
        const auto listener = app({"--listen", "TLSBAD"});
        EXPECT_TRUE(listener->waitForLine("TLS: localhost not trusted", patience))
            << c.name << "\n"
            << listener->output();
        EXPECT_TRUE(listener->waitForLine("status: Offline, retrying", patience)) << c.name;
        if (c.trySending) {
            const auto sender = app({"--send", "TLSBAD", "heartbeat"});
            // Longer than `patience`, to leave room for the send's own time-out.
            const int status = sender->waitForExit(30s);
            ASSERT_TRUE(WIFEXITED(status)) << c.name;
            EXPECT_EQ(WEXITSTATUS(status), 1) << c.name;
            // The exit code alone could hide a false success message, so the output must not claim
            // that something was sent.
            EXPECT_EQ(sender->output().find("sent "), std::string::npos) << c.name;
        }
        // Checked last, after the refusal and the offline status have both been seen, so it covers
        // the listener's output through at least one failed attempt.
        EXPECT_EQ(listener->output().find("status: Connected"), std::string::npos) << c.name;
    }
}
