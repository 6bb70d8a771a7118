// SPDX-License-Identifier: MIT
// thrumlet-server's own TLS and its push sender's, against Qt's TLS stack on loopback, with
// certificates from a throw-away CA.
#include "https_endpoint.h"
#include "server_process.h"
#include "test_ca.h"
#include "test_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

using namespace thrumlet::server;
using thrumlet::testing::HttpsEndpoint;
using namespace std::chrono_literals;

namespace {

const std::string key = THRUMLET_DEFAULT_KEY;
const std::string loopbackNames = "DNS:localhost,IP:127.0.0.1";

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
    if (!socket.waitForEncrypted(10000))
        return {};
    return socket.peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0);
}

QString eventOf(const QString& frame) {
    return QJsonDocument::fromJson(frame.toUtf8()).object().value(u"event").toString();
}

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "thrumlet-tls-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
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
    const std::string chain = data.path() + "/chain.pem";
    const std::string privateKey = data.path() + "/key.pem";
    std::filesystem::copy_file(first.chain, chain);
    std::filesystem::copy_file(first.key, privateKey);
    ServerProcess server({"--data", data.path(), "--tls-cert", chain, "--tls-key", privateKey});
    EXPECT_EQ(servedName(server.port(), trusting(ca)), u"first");

    QWebSocket open;
    open.setSslConfiguration(trusting(ca));
    QStringList received;
    QObject::connect(&open, &QWebSocket::textMessageReceived,
                     [&](const QString& frame) { received.append(eventOf(frame)); });
    bool dropped = false;
    QObject::connect(&open, &QWebSocket::disconnected, [&] { dropped = true; });
    open.open(QUrl(QString::fromStdString("wss://localhost:" + std::to_string(server.port()) +
                                          "/realtime/v1/websocket?vsn=1.0.0&apikey=" + key)));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return open.state() == QAbstractSocket::ConnectedState; }, 10000));
    open.sendTextMessage(QStringLiteral(
        R"({"topic":"realtime:thrumlet-RENEW1","event":"phx_join","payload":{"config":)"
        R"({"broadcast":{"self":false},"presence":{"key":"desk"}}},"ref":"1"})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.contains(u"presence_state"); }, 10000));

    const CertificateFiles renewed = ca.issue("renewed", loopbackNames);
    std::filesystem::copy_file(renewed.chain, chain,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(renewed.key, privateKey,
                               std::filesystem::copy_options::overwrite_existing);
    server.signal(SIGHUP);
    ASSERT_TRUE(server.waitForOutput("TLS certificate reloaded", 10s)) << server.output();
    EXPECT_EQ(servedName(server.port(), trusting(ca)), u"renewed");

    // A file that does not load leaves the renewed pair in service.
    std::filesystem::resize_file(privateKey, 10);
    server.signal(SIGHUP);
    ASSERT_TRUE(server.waitForOutput("TLS certificate not reloaded", 10s)) << server.output();
    EXPECT_EQ(servedName(server.port(), trusting(ca)), u"renewed");

    received.clear();
    open.sendTextMessage(
        QStringLiteral(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"2"})"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.contains(u"phx_reply"); }, 10000));
    EXPECT_FALSE(dropped);
}

TEST(ServerTls, StalledHandshakesHoldTheirAddressSlotAndAreCutOff) {
    TestCa ca;
    TemporaryDirectory data;
    const CertificateFiles leaf = ca.issue("localhost", loopbackNames);
    ServerProcess server({"--data", data.path(), "--tls-cert", leaf.chain, "--tls-key", leaf.key,
                          "--max-connections-per-ip", "2"});
    // Two connections that never start their handshake use up the address's share.
    QTcpSocket stalled[2];
    for (QTcpSocket& socket : stalled) {
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(socket.waitForConnected(5000));
    }
    EXPECT_TRUE(servedName(server.port(), trusting(ca)).isEmpty());
    // The request time-out ends them; then the address may connect again.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return stalled[0].state() == QAbstractSocket::UnconnectedState &&
                   stalled[1].state() == QAbstractSocket::UnconnectedState;
        },
        25000));
    EXPECT_EQ(servedName(server.port(), trusting(ca)), u"localhost");
}

TEST(PushOverHttps, DeliversToAVerifiedEndpointAndRefusesAnUnverifiableOne) {
    TestCa ca;
    TemporaryDirectory data;
    const CertificateFiles trusted = ca.issue("phone", loopbackNames);
    const CertificateFiles untrusted = ca.selfSigned("impostor", loopbackNames);
    HttpsEndpoint phone(trusted.chain, trusted.key);
    HttpsEndpoint impostor(untrusted.chain, untrusted.key);
    // OpenSSL's own variable names the CA file the push sender trusts.
    ServerProcess server({"--data", data.path()}, {}, {{"SSL_CERT_FILE", ca.certificate()}});
    const auto call = [&](const std::string& function, const nlohmann::json& body) {
        return httpPost(server.port(), "/rest/v1/rpc/" + function, body.dump(), {{"apikey", key}})
            .status;
    };
    ASSERT_EQ(call("register_push", {{"p_code", "PUSHED"},
                                     {"p_me", "phone"},
                                     {"p_endpoint", phone.url("/push/phone-token")}}),
              204u);
    ASSERT_EQ(call("register_push", {{"p_code", "FAKED1"},
                                     {"p_me", "phone"},
                                     {"p_endpoint", impostor.url("/push/impostor-token")}}),
              204u);
    for (const char* code : {"PUSHED", "FAKED1"})
        ASSERT_EQ(
            call(
                "send_thump",
                {{"p_code", code}, {"p_sender", "desk"}, {"p_from", "Desk"}, {"p_pattern", "tap"}}),
            204u);

    ASSERT_TRUE(QTest::qWaitFor([&] { return phone.answered() > 0; }, 15000));
    EXPECT_EQ(QJsonDocument::fromJson(phone.bodies().front()).object().value(u"code").toString(),
              u"PUSHED");
    // The endpoints answer from this thread's event loop, so it keeps running while waiting.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.waitForOutput("push to https://127.0.0.1:", 20ms); }, 30000))
        << server.output();
    EXPECT_TRUE(impostor.bodies().isEmpty());
    server.stop(SIGTERM);
    EXPECT_NE(server.output().find("certificate verify failed"), std::string::npos)
        << server.output();
    EXPECT_EQ(server.output().find("token"), std::string::npos) << server.output();
}
