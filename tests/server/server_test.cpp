// SPDX-License-Identifier: MIT
// thrumlet-server as a real process on loopback, driven by real sockets.
#include "base/device_key.h"
#include "core/wire.h"
#include "postgres_database.h"
#include "server_process.h"
#include "server_test_support.h"
#include "test_client.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace thrumlet::server;
using namespace thrumlet::server::testing;
using nlohmann::json;
using namespace std::chrono_literals;

// Runs the real server binary and talks to it over HTTP and WebSocket, covering access, channels,
// limits, push, durability and the join page. Apart from the PostgreSQL durability test, each test
// gives its server a fresh data directory, so stored thumps and used-up limits don't carry over.
// The directory is declared before the server and is therefore destroyed after it. What one client
// does is mostly checked through another: a message goes in on one socket or as an RPC, and the
// test waits for the event on a second socket.
TEST(ServerAccess, WrongOrMissingKeyIsRefusedWith401) {
    TempDirectory data;
    ServerProcess server({"--data", data.path()});
    const auto missing = websocketRefusal(server.port(), "vsn=1.0.0");
    EXPECT_EQ(missing.status, 401u);
    EXPECT_TRUE(json::parse(missing.body).contains("error"));
    EXPECT_EQ(websocketRefusal(server.port(), "apikey=wrong&vsn=1.0.0").status, 401u);
    EXPECT_EQ(websocketRefusal(server.port(), "vsn=9.9.9", {{"x-api-key", key}}).status, 400u);
    EXPECT_NO_THROW(WebSocketClient(server.port(), v1Query()));

    const json body{{"p_code", "QWERTY"}, {"p_me", "x"}};
    EXPECT_EQ(httpPost(server.port(), "/rest/v1/rpc/has_push", body.dump(), {}).status, 401u);
    EXPECT_EQ(
        httpPost(server.port(), "/rest/v1/rpc/has_push", body.dump(), {{"apikey", "no"}}).status,
        401u);
    const auto allowed = rpc(server.port(), "has_push", body);
    EXPECT_EQ(allowed.status, 200u);
    EXPECT_EQ(allowed.body, "false");
}

TEST(ServerChannels, PresenceAndDoorbellBetweenTwoClients) {
    TempDirectory data;
    ServerProcess server({"--data", data.path()});
    WebSocketClient alice(server.port(), v1Query());
    WebSocketClient bob(server.port(), "apikey=" + key); // no vsn: 1.0.0
    joinAndSettle(alice, "alice");
    alice.sendJson(track({{"name", "Alice"}, {"state", "active"}}));
    // Alice must see her own diff before Bob joins. Without this wait Bob's presence_state could
    // be taken before her track is handled and lack her entry.
    ASSERT_TRUE(alice.readEvent("presence_diff"));

    bob.sendJson(join("bob"));
    const auto reply = bob.readEvent("phx_reply");
    ASSERT_TRUE(reply);
    // The reply repeats the ref of the join, and in protocol 1.0.0 it carries no join_ref.
    EXPECT_EQ((*reply)["ref"], "1");
    EXPECT_FALSE(reply->contains("join_ref"));
    const auto state = bob.readEvent("presence_state");
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["payload"]["alice"]["metas"][0]["name"], "Alice");

    EXPECT_EQ(rpc(server.port(), "send_thump",
                  {{"p_code", "QWERTY"},
                   {"p_sender", "bob"},
                   {"p_from", "Bob"},
                   {"p_pattern", "heartbeat"}})
                  .status,
              204u);
    // The server rings first, once the thump is stored, naming the row and its sender's key;
    // then the sender's own doorbell, as every client rings.
    const auto serverBell = alice.readEvent("broadcast");
    ASSERT_TRUE(serverBell);
    EXPECT_EQ((*serverBell)["payload"]["event"], "thump");
    const json named = (*serverBell)["payload"]["payload"];
    EXPECT_EQ(named["pattern"], "heartbeat");
    EXPECT_EQ(named["from_name"], "Bob");
    EXPECT_EQ(named["from_key"], deviceKey("bob"));
    // This bell carries an empty payload, so it can be told from the server's own, which names the
    // row.
    bob.sendJson(
        {{"topic", topic},
         {"event", "broadcast"},
         {"payload", {{"type", "broadcast"}, {"event", "thump"}, {"payload", json::object()}}},
         {"ref", "3"}});
    const auto bell = alice.readEvent("broadcast");
    ASSERT_TRUE(bell);
    EXPECT_EQ((*bell)["payload"]["event"], "thump");
    EXPECT_EQ((*bell)["payload"]["payload"], json::object());
    // Bob's ref "3" is not passed on: a broadcast answers nothing that Alice sent.
    EXPECT_TRUE((*bell)["ref"].is_null());
    const auto taken = rpc(server.port(), "take_thumps", {{"p_code", "QWERTY"}, {"p_me", "alice"}});
    EXPECT_EQ(taken.status, 200u);
    const auto rows = json::parse(taken.body);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["pattern"], "heartbeat");
    EXPECT_EQ(rows[0]["from_name"], "Bob");
    EXPECT_TRUE(rows[0]["id"].is_number_integer());
    // The id in the bell is the id of the stored row, so a client can match the two.
    EXPECT_EQ(rows[0]["id"], named["id"]);

    // Bob's socket vanishes without a closing handshake: Alice sees him leave.
    bob.sendJson(track({{"name", "Bob"}}));
    // Wait for Bob's arrival first; otherwise the next presence_diff read would be his join and
    // not his leave.
    ASSERT_TRUE(alice.readEvent("presence_diff"));
    bob.vanish();
    const auto leave = alice.readEvent("presence_diff");
    ASSERT_TRUE(leave);
    EXPECT_TRUE((*leave)["payload"]["leaves"].contains("bob"));
}

// A member tracks on one I/O thread while another joins on the other: whatever the timing,
// the joiner's presence_state comes before any presence_diff, and together they show the member.
TEST(ServerChannels, AJoinerGetsItsStateBeforeAnyDiffAcrossThreads) {
    TempDirectory data;
    // There are 300 rounds with a new code each, hence the raised limit on codes.
    ServerProcess server({"--data", data.path(), "--threads", "2", "--codes-per-hour", "1000"});
    for (int round = 0; round < 300; ++round) {
        // A topic of its own keeps the members of an earlier round, who may still be leaving, out
        // of this one.
        const std::string onTopic = "realtime:thrumlet-RACE" + std::to_string(round);
        WebSocketClient alice(server.port(), v1Query());
        WebSocketClient bob(server.port(), v1Query());
        joinAndSettle(alice, "alice", onTopic);
        // The track and the join go out back to back with no wait between them, so either may
        // reach the server first.
        alice.sendJson(track({{"name", "Alice"}}, onTopic));
        bob.sendJson(join("bob", "1", onTopic));

        bool stated = false;
        bool seesAlice = false;
        // Both outcomes are right. Either Alice is already in the state, or the state comes
        // without her and a later diff adds her. Other events, such as the join reply, are passed
        // over.
        while (!seesAlice) {
            const auto frame = bob.read();
            ASSERT_TRUE(frame) << "round " << round << ": Bob never learnt of Alice";
            const json message = json::parse(frame->data);
            const json& payload = message["payload"];
            if (message["event"] == "presence_state") {
                stated = true;
                seesAlice = payload.contains("alice");
            } else if (message["event"] == "presence_diff") {
                ASSERT_TRUE(stated) << "round " << round << ": a diff before the state";
                seesAlice = payload["joins"].contains("alice");
            }
        }
    }
}

TEST(ServerChannels, VersionTwoBinaryBroadcastReachesVersionOneAsJson) {
    TempDirectory data;
    ServerProcess server({"--data", data.path()});
    WebSocketClient v1(server.port(), v1Query());
    WebSocketClient v2(server.port(), "apikey=" + key + "&vsn=2.0.0");
    joinAndSettle(v1, "one");
    // Version 2 messages are arrays of join_ref, ref, topic, event and payload, which is why the
    // reply below is read at index 0 and index 4.
    v2.sendText(json::array({"7", "7", topic, "phx_join", {{"config", json::object()}}}).dump());
    const auto reply = v2.readEvent("phx_reply");
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[0], "7");
    EXPECT_EQ((*reply)[4]["status"], "ok");
    v2.sendBinary(encodeBroadcastPush({"7", "8", topic, "thump", "", PayloadEncoding::json, "{}"}));
    const auto bell = v1.readEvent("broadcast");
    ASSERT_TRUE(bell);
    // The binary frame carried its payload as the bytes "{}". The version 1 client must get it as
    // a JSON object inside the usual envelope, not as a string.
    EXPECT_EQ((*bell)["payload"],
              (json{{"type", "broadcast"}, {"event", "thump"}, {"payload", json::object()}}));
}

TEST(ServerProtection, SilentSocketIsClosedAndLeavesItsPresence) {
    TempDirectory data;
    ServerProcess server({"--data", data.path(), "--idle-timeout", "1"});
    WebSocketClient silent(server.port(), v1Query());
    WebSocketClient lively(server.port(), v1Query());
    joinAndSettle(silent, "silent");
    silent.sendJson(track({{"state", "active"}}));
    joinAndSettle(lively, "lively");
    std::optional<json> leave;
    // Each round sends a heartbeat and then waits up to 300 ms for a diff, which keeps the lively
    // socket inside the one-second limit. Twelve rounds give the server about 3.6 seconds to drop
    // the silent one.
    for (int beat = 0; beat < 12 && !leave; ++beat) {
        lively.sendJson(heartbeat(std::to_string(beat)));
        const auto diff = lively.readEvent("presence_diff", 300ms);
        // An earlier diff may only announce the silent member's arrival, so it has to be looked at
        // before the loop ends.
        if (diff && (*diff)["payload"]["leaves"].contains("silent"))
            leave = diff;
    }
    ASSERT_TRUE(leave) << "no leave for the silent socket";
    EXPECT_TRUE(silent.closedWithin(2s));
}

TEST(ServerProtection, BadFramesCloseOnlyTheirOwnSocket) {
    TempDirectory data;
    ServerProcess server({"--data", data.path()});
    WebSocketClient bystander(server.port(), v1Query());
    joinAndSettle(bystander, "bystander");

    WebSocketClient garbled(server.port(), v1Query());
    for (const char* frame : {"", "nonsense", "[1,2,3]", "{\"topic\":5}"})
        garbled.sendText(frame);
    garbled.sendBinary("\x03\x01");
    // The heartbeat is sent last, so its answer shows that the server got past all the malformed
    // frames on this socket.
    garbled.sendJson(heartbeat("alive"));
    const auto reply = garbled.readEvent("phx_reply");
    ASSERT_TRUE(reply); // malformed frames were dropped, the socket still works
    EXPECT_EQ((*reply)["ref"], "alive");

    // Protocol violations end that socket: a frame over 64 KiB, text that is not UTF-8.
    WebSocketClient oversized(server.port(), v1Query());
    oversized.sendText(std::string(70 * 1024, 'x'));
    EXPECT_TRUE(oversized.closedWithin(3s));
    WebSocketClient notUtf8(server.port(), v1Query());
    notUtf8.sendText("\xff\xfe");
    EXPECT_TRUE(notUtf8.closedWithin(3s));

    // The bystander was connected the whole time; an answer now shows that closing the other
    // sockets did not touch it.
    bystander.sendJson(heartbeat("still-here"));
    const auto answer = bystander.readEvent("phx_reply");
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["ref"], "still-here");
}

TEST(ServerProtection, OversizedBodiesAndCallFloodsAreRefused) {
    TempDirectory data;
    ServerProcess server({"--data", data.path(), "--rpc-per-minute", "5"});
    // A 17 KiB code makes the body too large, and the answer is 413 rather than the 400 a parsed
    // but overlong code would get.
    const std::string big = json{{"p_code", std::string(17 * 1024, 'A')}, {"p_me", "x"}}.dump();
    EXPECT_EQ(httpPost(server.port(), "/rest/v1/rpc/has_push", big, {{"apikey", key}}).status,
              413u);
    const json body{{"p_code", "QWERTY"}, {"p_me", "x"}};
    unsigned last = 0;
    // Five calls a minute are allowed, so the sixth is refused. Only the last status is kept, so
    // it doesn't matter whether the oversized call above was counted as well.
    for (int i = 0; i < 6; ++i)
        last = rpc(server.port(), "has_push", body).status;
    EXPECT_EQ(last, 429u);
    const auto limited = rpc(server.port(), "has_push", body);
    EXPECT_EQ(json::parse(limited.body)["code"], "PGRST429");
    EXPECT_EQ(rpc(server.port(), "has_push", body, "127.0.0.2").status, 200u);
}

TEST(ServerProtection, JoinFloodsAndConnectionsPerAddressAreLimited) {
    TempDirectory data;
    ServerProcess server(
        {"--data", data.path(), "--joins-per-minute", "2", "--max-connections-per-ip", "2"});
    WebSocketClient first(server.port(), v1Query());
    // Two joins a minute are allowed, so the third gets an error reply while the socket stays
    // open.
    for (int i = 0; i < 3; ++i)
        first.sendJson(join("k", std::to_string(i)));
    std::vector<std::string> statuses;
    for (int i = 0; i < 3; ++i) {
        const auto reply = first.readEvent("phx_reply");
        ASSERT_TRUE(reply);
        statuses.push_back((*reply)["payload"]["status"]);
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"ok", "ok", "error"}));

    // With first still open this is the second connection, the most one address may have. The next
    // handshake is refused and the client throws, but another address still gets in.
    WebSocketClient second(server.port(), v1Query());
    EXPECT_THROW(WebSocketClient(server.port(), v1Query()), std::exception);
    EXPECT_NO_THROW(WebSocketClient(server.port(), v1Query(), "127.0.0.3"));
}

TEST(ServerLifecycle, TermStopsCleanlyWithAMessage) {
    TempDirectory data;
    ServerProcess server({"--data", data.path()});
    WebSocketClient client(server.port(), v1Query());
    joinAndSettle(client, "k");
    const int status = server.stop(SIGTERM);
    // WIFEXITED tells a normal exit from death by the signal itself, so this also shows that the
    // server handled SIGTERM.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(server.output().find("thrumlet-server stopped"), std::string::npos);
    EXPECT_TRUE(client.closedWithin(2s));
}

TEST(ServerPush, StoredThumpIsPostedToTheOtherDevicesEndpoint) {
    TempDirectory data;
    RecordingEndpoint phone;
    // The recording endpoint speaks plain HTTP on loopback, which registration refuses without
    // this flag.
    ServerProcess server({"--data", data.path(), "--allow-http-push-loopback"});
    EXPECT_EQ(rpc(server.port(), "register_push",
                  {{"p_code", "QWERTY"}, {"p_me", "phone"}, {"p_endpoint", phone.url()}})
                  .status,
              204u);
    EXPECT_EQ(rpc(server.port(), "has_push", {{"p_code", "QWERTY"}, {"p_me", "desk"}}).body,
              "true");
    EXPECT_EQ(
        rpc(server.port(), "send_thump",
            {{"p_code", "QWERTY"}, {"p_sender", "desk"}, {"p_from", "Desk"}, {"p_pattern", "tap"}})
            .status,
        204u);
    const auto body = phone.nextBody(5s);
    ASSERT_TRUE(body);
    // The whole object is compared, so an added field, such as a device id, would fail the test
    // too.
    EXPECT_EQ(json::parse(*body), (json{{"code", "QWERTY"}, {"from", "Desk"}, {"pattern", "tap"}}));
    EXPECT_EQ(server.output().find(phone.url()), std::string::npos);
}

TEST(ServerPush, AFailingEndpointIsLoggedWithoutItsPathAndLosesNoThump) {
    TempDirectory data;
    RecordingEndpoint notTls; // speaks plain HTTP, so the TLS handshake fails
    const std::string endpoint =
        "https" + notTls.url().substr(4, notTls.url().find("/push") - 4) + "/secret-token";
    ServerProcess server({"--data", data.path(), "--allow-http-push-loopback"});
    ASSERT_EQ(rpc(server.port(), "register_push",
                  {{"p_code", "QWERTY"}, {"p_me", "phone"}, {"p_endpoint", endpoint}})
                  .status,
              204u);
    ASSERT_EQ(
        rpc(server.port(), "send_thump",
            {{"p_code", "QWERTY"}, {"p_sender", "desk"}, {"p_from", "Desk"}, {"p_pattern", "tap"}})
            .status,
        204u);
    // The failed push must not cost the thump: the phone still finds it when it asks.
    const auto taken = rpc(server.port(), "take_thumps", {{"p_code", "QWERTY"}, {"p_me", "phone"}});
    EXPECT_EQ(json::parse(taken.body).size(), 1u);
    // The push may fail some time after the 204, so wait for its log line before stopping the
    // server. The result is not needed here, because the output is checked below.
    server.waitForOutput("push to", 15s);
    server.stop(SIGTERM);
    // The log names the scheme, host and port, enough to find the failing service. The path and
    // the channel code are left out, since either may let its holder in.
    EXPECT_NE(server.output().find("push to https://127.0.0.1:"), std::string::npos)
        << server.output();
    EXPECT_EQ(server.output().find("secret-token"), std::string::npos);
    EXPECT_EQ(server.output().find("QWERTY"), std::string::npos);
}

namespace {

// A thump answered with 204 is still there after kill -9 and a restart.
void expectThumpSurvivesKill(const std::vector<std::string>& storeArguments) {
    {
        // The inner block ends the first server before the second opens the same store.
        ServerProcess server(storeArguments);
        ASSERT_EQ(
            rpc(server.port(), "send_thump",
                {{"p_code", "KILLED"}, {"p_sender", "a"}, {"p_from", "A"}, {"p_pattern", "double"}})
                .status,
            204u);
        // SIGKILL can't be caught, so the server gets no chance to write anything late. What was
        // answered with 204 must already be stored.
        server.stop(SIGKILL);
    }
    ServerProcess restarted(storeArguments);
    // Asked for by b, because a sent the thump and the store hands thumps to the other devices.
    const auto taken = rpc(restarted.port(), "take_thumps", {{"p_code", "KILLED"}, {"p_me", "b"}});
    ASSERT_EQ(taken.status, 200u);
    const auto rows = json::parse(taken.body);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["pattern"], "double");
}

} // namespace

TEST(ServerDurability, SqliteKeepsAnsweredThumpsThroughKill) {
    TempDirectory data;
    expectThumpSurvivesKill({"--data", data.path()});
}

TEST(ServerDurability, PostgresKeepsAnsweredThumpsThroughKill) {
    PostgresDatabase database;
    // Without a configured database the test is skipped, unless the run demands its services; then
    // it fails, so that a missing setting can't pass unnoticed.
    if (database.url().empty()) {
        if (servicesRequired())
            FAIL() << "THRUMLET_TEST_PG_URL is not set";
        GTEST_SKIP() << "no PostgreSQL configured (THRUMLET_TEST_PG_URL)";
    }
    expectThumpSurvivesKill({"--database", database.url()});
}

TEST(ServerJoinPage, AnswersGetsOfJoinPathsWithAPageAndKeepsTheCodeOutOfTheLog) {
    TempDirectory data;
    // Debug level logs the most, which makes the check at the end for the code in the output the
    // strictest.
    ServerProcess server({"--data", data.path(), "--log-level", "debug"});
    ASSERT_NE(server.port(), 0) << server.output();
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // The Host header matters here: the page builds the backend address in its link from it.
    HttpResult page = httpGet(server.port(), "/join/K7PQ2M", {{"Host", host}});
    EXPECT_EQ(page.status, 200u);
    EXPECT_EQ(page.headers["Content-Type"], "text/html; charset=utf-8");
    EXPECT_EQ(page.headers["Content-Security-Policy"].rfind("default-src 'none'", 0), 0u);
    EXPECT_NE(page.body.find("thrumlet://join/K7PQ2M?backend=http%3A%2F%2F127.0.0.1%3A" +
                             std::to_string(server.port()) + "&amp;key="),
              std::string::npos)
        << page.body;

    // %3Cb%3E decodes to <b>. The error page must not repeat it as markup.
    HttpResult bad = httpGet(server.port(), "/join/K7%3Cb%3E");
    EXPECT_EQ(bad.status, 404u);
    EXPECT_EQ(bad.headers["Content-Type"], "text/html; charset=utf-8");
    EXPECT_EQ(bad.body.find("<b>"), std::string::npos);
    // A quote can't occur in a host name and would end the attribute the address is written into,
    // so no page is built.
    EXPECT_EQ(httpGet(server.port(), "/join/K7PQ2M", {{"Host", "evil\"x"}}).status, 404u);
    // The code follows the #, and browsers don't send that part of a URL to the server.
    EXPECT_NE(page.body.find("/app/#code=K7PQ2M\">Use it on this phone</a>"), std::string::npos);
    EXPECT_EQ(httpPost(server.port(), "/join/K7PQ2M", "{}", {}).status, 404u);
    EXPECT_EQ(server.output().find("K7PQ2M"), std::string::npos) << server.output();
}
