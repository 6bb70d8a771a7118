// SPDX-License-Identifier: MIT
// thrumlet-server under clients that try to exhaust it: deep JSON, slow readers, big state.
#include "core/wire.h"
#include "server_process.h"
#include "server_test_support.h"
#include "test_ca.h"
#include "test_client.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>

using namespace thrumlet::server;
using namespace thrumlet::server::testing;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

} // namespace

TEST(HostileClients, DeeplyNestedJsonIsRefusedEvenOnASmallStack) {
    TempDirectory data;
    // The limit a tight container or unit would give; the server must not depend on it.
    ServerProcess server({"--data", data.path()}, {"/usr/bin/prlimit", "--stack=262144", "--"});
    WebSocketClient bystander(server.port(), v1Query());
    joinAndSettle(bystander, "bystander");
    WebSocketClient attacker(server.port(), v1Query());
    joinAndSettle(attacker, "attacker");
    WebSocketClient binary(server.port(), "apikey=" + key + "&vsn=2.0.0");
    binary.sendText(
        json::array({"7", "7", topic, "phx_join", {{"config", json::object()}}}).dump());
    ASSERT_TRUE(binary.readEvent("phx_reply"));

    const std::string deep = nested(30000);
    attacker.sendText(R"({"topic":")" + topic +
                      R"(","event":"broadcast","ref":"5","payload":{"type":"broadcast",)"
                      R"("event":"thump","payload":)" +
                      deep + "}}");
    const auto refused = attacker.readEvent("phx_reply");
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["payload"]["status"], "error");
    EXPECT_EQ((*refused)["payload"]["response"]["reason"], "JSON nested more than 32 levels deep");

    binary.sendBinary(
        encodeBroadcastPush({"7", "8", topic, "thump", "", PayloadEncoding::json, deep}));
    const auto binaryRefused = binary.readEvent("phx_reply");
    ASSERT_TRUE(binaryRefused);
    EXPECT_EQ((*binaryRefused)[1], "8");
    EXPECT_EQ((*binaryRefused)[4]["status"], "error");

    const auto body = R"({"p_code":"QWERTY","p_me":)" + nested(8000) + "}"; // under 16 KiB
    const auto answer = httpPost(server.port(), "/rest/v1/rpc/has_push", body, {{"apikey", key}});
    EXPECT_EQ(answer.status, 400u);

    // A nesting within the limit still travels, and nobody saw the deep ones.
    attacker.sendJson(broadcast(json{{"a", json::parse(nested(28))}}));
    const auto bell = bystander.readEvent("broadcast");
    ASSERT_TRUE(bell);
    EXPECT_EQ((*bell)["payload"]["payload"], (json{{"a", json::parse(nested(28))}}));
    bystander.sendJson(heartbeat("alive"));
    EXPECT_TRUE(bystander.readEvent("phx_reply"));
}

// Each attack comes from a socket that never reads what it is sent.
TEST(HostileClients, NonReadingSocketsDoNotGrowTheServer) {
    TempDirectory data;
    // Under the address sanitizer freed memory waits in a quarantine and would count as
    // growth; keep it small so that only what the server holds on to is measured.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    ServerProcess server(
        {"--data", data.path(), "--joins-per-minute", "100000"}, {},
        {{"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":quarantine_size_mb=1"}});
    // A channel with as much presence as it may hold, each meta as large as allowed.
    std::vector<std::unique_ptr<WebSocketClient>> present;
    for (std::size_t i = 0; i < 64; ++i) {
        present.push_back(std::make_unique<WebSocketClient>(server.port(), v1Query()));
        joinAndSettle(*present.back(), "member-" + std::to_string(i));
        present.back()->sendJson(track({{"name", std::string(2000, 'n')}}));
    }
    const std::size_t before = server.residentBytes();

    WebSocketClient bigRefs(server.port(), v1Query());
    const std::string ref(60 * 1024, 'r');
    for (int i = 0; i < 1000; ++i)
        bigRefs.sendText(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":")" + ref +
                         R"("})");
    WebSocketClient rejoiner(server.port(), v1Query());
    for (int i = 0; i < 1000; ++i)
        rejoiner.sendJson(join("rejoiner", std::to_string(i)));
    WebSocketClient probe(server.port(), v1Query());
    probe.sendJson(heartbeat("after"));
    ASSERT_TRUE(probe.readEvent("phx_reply")); // both attacks have been taken in

    std::size_t after = 0;
    for (int i = 0; i < 30; ++i) { // the sockets' frames are handled on their own strands
        after = std::max(after, server.residentBytes());
        std::this_thread::sleep_for(100ms);
    }
    std::cout << "server RSS " << before / 1024 << " KiB before the attacks, " << after / 1024
              << " KiB during them\n";
    EXPECT_LT(after, before + 40u * 1024 * 1024) << before << " -> " << after;
    EXPECT_TRUE(rejoiner.closedWithin(10s)); // dropped as a slow reader
}

TEST(HostileClients, ALockedMailboxAnswers503AndRecovers) {
    TempDirectory data;
    ServerProcess server({"--data", data.path()});
    const json thump{
        {"p_code", "QWERTY"}, {"p_sender", "a"}, {"p_from", "A"}, {"p_pattern", "tap"}};
    ASSERT_EQ(rpc(server.port(), "send_thump", thump).status, 204u);

    // Another process (a backup, an operator's shell) holds the write lock past the wait.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((data.path() + "/mailbox.sqlite3").c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto locked = rpc(server.port(), "send_thump", thump);
    EXPECT_EQ(locked.status, 503u);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(rpc(server.port(), "send_thump", thump).status, 204u);
}

TEST(HostileClients, PushFanOutIsBoundedInEndpointsDescriptorsAndLogLines) {
    TempDirectory data;
    ServerProcess server(
        {"--data", data.path(), "--allow-http-push-loopback", "--devices-per-hour", "1000"});
    // Registered by one attacker under many device ids; nothing listens on port 9.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(rpc(server.port(), "register_push",
                      {{"p_code", "QWERTY"},
                       {"p_me", "device-" + std::to_string(i)},
                       {"p_endpoint", "http://127.0.0.1:9/hook-" + std::to_string(i)}})
                      .status,
                  204u);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data.path() + "/mailbox.sqlite3").c_str(), &db), SQLITE_OK);
    int rows = 0;
    sqlite3_exec(
        db, "SELECT count(*) FROM push_endpoints WHERE code = 'QWERTY'",
        [](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = std::stoi(values[0]);
            return 0;
        },
        &rows, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(rows, 8) << "endpoints kept for one code";
    const auto descriptors = [&] {
        return std::distance(
            std::filesystem::directory_iterator("/proc/" + std::to_string(server.pid()) + "/fd"),
            std::filesystem::directory_iterator());
    };
    const auto before = descriptors();
    constexpr int thumps = 8;
    for (int i = 0; i < thumps; ++i)
        ASSERT_EQ(rpc(server.port(), "send_thump",
                      {{"p_code", "QWERTY"},
                       {"p_sender", "sender"},
                       {"p_from", "S"},
                       {"p_pattern", "tap"}})
                      .status,
                  204u);
    auto most = before;
    for (int i = 0; i < 20; ++i) {
        most = std::max(most, descriptors());
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_LE(most, before + 40);

    std::size_t lines = 0;
    for (int i = 0; i < thumps; ++i)
        if (server.waitForOutput("push to http://127.0.0.1:9", 5s))
            ++lines;
    EXPECT_EQ(lines, std::size_t{thumps});
    EXPECT_FALSE(server.waitForOutput("push to", 500ms)) << "one line per thump";
    EXPECT_NE(server.output().find("7 more of 8 endpoints failed"), std::string::npos)
        << server.output();
}

// A client may put its first frames in the same write as its upgrade request.
TEST(HostileClients, FramesSentWithTheUpgradeRequestAreRead) {
    TempDirectory data;
    ServerProcess server({"--data", data.path()});
    const std::string upgrade = "GET /realtime/v1/websocket?" + v1Query() +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\n"
                                "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    const std::string frames =
        maskedTextFrame(join("early", "1").dump()) + maskedTextFrame(heartbeat("second").dump());
    const std::string answer = rawExchange(server.port(), upgrade + frames, R"("second")", 10s);
    EXPECT_EQ(answer.rfind("HTTP/1.1 101", 0), 0u) << answer;
    EXPECT_NE(answer.find("phx_reply"), std::string::npos) << answer;
    EXPECT_NE(answer.find("presence_state"), std::string::npos) << answer;
    EXPECT_NE(answer.find(R"("ref":"second")"), std::string::npos) << answer;
}

// Codes whose endpoints take the connection and never answer hold only their own pushes.
TEST(HostileClients, EndpointsThatNeverAnswerDelayOnlyTheirOwnCode) {
    TempDirectory data;
    ServerProcess server({"--data", data.path(), "--allow-http-push-loopback", "--codes-per-hour",
                          "1000", "--rpc-per-minute", "100000"});
    SilentEndpoint silent;
    constexpr int attackerCodes = 40;
    for (int c = 0; c < attackerCodes; ++c) {
        const std::string code = "SILENT" + std::to_string(c);
        for (int d = 0; d < 8; ++d)
            ASSERT_EQ(rpc(server.port(), "register_push",
                          {{"p_code", code},
                           {"p_me", "device-" + std::to_string(d)},
                           {"p_endpoint", silent.url("/" + code + "/" + std::to_string(d))}})
                          .status,
                      204u);
        for (int t = 0; t < 3; ++t)
            ASSERT_EQ(rpc(server.port(), "send_thump",
                          {{"p_code", code},
                           {"p_sender", "sender"},
                           {"p_from", "S"},
                           {"p_pattern", "tap"}})
                          .status,
                      204u);
    }
    RecordingEndpoint phone;
    ASSERT_EQ(rpc(server.port(), "register_push",
                  {{"p_code", "FAIRCODE"}, {"p_me", "phone"}, {"p_endpoint", phone.url()}})
                  .status,
              204u);
    ASSERT_EQ(rpc(server.port(), "send_thump",
                  {{"p_code", "FAIRCODE"},
                   {"p_sender", "desk"},
                   {"p_from", "Desk"},
                   {"p_pattern", "tap"}})
                  .status,
              204u);
    const auto pushed = phone.nextBody(5s);
    ASSERT_TRUE(pushed) << "the push waited behind the silent endpoints";
    EXPECT_EQ(json::parse(*pushed).at("code"), "FAIRCODE");
}

// A client rejoins only on a new connection: a refusal that passes with time closes the
// socket, while one that will never pass leaves it as it was.
TEST(HostileClients, AJoinRefusedForARateLimitClosesTheSocketToBeTriedAgain) {
    TempDirectory data;
    ServerProcess server({"--data", data.path(), "--joins-per-minute", "2"});
    WebSocketClient client(server.port(), v1Query());
    client.sendJson(join("k", "1", "not-a-realtime-topic"));
    const auto wrongTopic = client.readEvent("phx_reply");
    ASSERT_TRUE(wrongTopic);
    EXPECT_EQ((*wrongTopic)["payload"]["status"], "error");
    joinAndSettle(client, "k", "realtime:thrumlet-AAAAAA");
    joinAndSettle(client, "k", "realtime:thrumlet-BBBBBB");
    client.sendJson(join("k", "3", "realtime:thrumlet-CCCCCC"));
    const auto refused = client.readEvent("phx_reply");
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["payload"]["response"]["reason"],
              "too many joins from this address, try again later");
    EXPECT_TRUE(client.closedWithin(5s)) << "the client would never join again";
}

// Connections that never finish their TLS handshake have asked for nothing: stopping does not
// wait for them.
TEST(HostileClients, StalledTlsHandshakesDoNotHoldUpStopping) {
    TempDirectory data;
    TestCa ca;
    const CertificateFiles files = ca.issue("server", "IP:127.0.0.1");
    ServerProcess server(
        {"--data", data.path(), "--tls-cert", files.chain, "--tls-key", files.key});
    // A ClientHello's record header promising more than ever comes.
    const std::string partialHello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    StalledConnections silent(server.port(), 20);
    StalledConnections partial(server.port(), 20, partialHello);
    std::this_thread::sleep_for(200ms); // taken in and their handshakes started
    const auto stopping = std::chrono::steady_clock::now();
    const int status = server.stop(SIGTERM);
    const auto took = std::chrono::steady_clock::now() - stopping;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << server.output();
    std::cout << "stopped in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    // The old wait for them was the whole grace of 5 s.
    EXPECT_LT(took, 3s);
}
