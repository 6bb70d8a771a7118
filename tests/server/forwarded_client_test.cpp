// SPDX-License-Identifier: MIT
// Per-address limits behind a reverse proxy, with thrumlet-server as a real process.
#include "server_process.h"
#include "server_test_support.h"
#include "test_client.h"

#include <gtest/gtest.h>

using namespace thrumlet::server;
using namespace thrumlet::server::testing;
using nlohmann::json;

namespace {

using Headers = std::map<std::string, std::string>;

// Starts a server with small per-client limits and checks which address each request is charged to
// when it names a client in a forwarding header. A test lists its requests as Calls, and
// expectStatuses sends them in order from one peer address. The order matters: budgets last as
// long as the server, so each expected status depends on the calls before it.
struct Call {
    Headers forwarded;
    std::string code;
    unsigned status;
};

// Each call asks about one pairing code; the server allows two distinct codes per client.
void expectStatuses(unsigned short port, const std::string& from, const std::vector<Call>& calls) {
    for (const Call& call : calls) {
        // A copy, because the API key is added and the shared header sets are const.
        Headers headers = call.forwarded;
        headers["apikey"] = key;
        const auto answer =
            httpPost(port, "/rest/v1/rpc/has_push",
                     json{{"p_code", call.code}, {"p_me", "d"}}.dump(), headers, from);
        const std::string forwarded = call.forwarded.empty() ? "-" : call.forwarded.begin()->second;
        EXPECT_EQ(answer.status, call.status) << forwarded << " " << call.code;
    }
}

const Headers anna{{"X-Forwarded-For", "203.0.113.1"}};
const Headers ben{{"X-Forwarded-For", "203.0.113.2"}};

} // namespace

TEST(ForwardedClients, ThroughATrustedProxyEachClientHasItsOwnBudgets) {
    TempDirectory data;
    ServerProcess server({"--data", data.path(), "--codes-per-hour", "2",
                          "--max-connections-per-ip", "1", "--trusted-proxy", "::1,127.0.0.1"});
    // Anna uses up her two codes with CODEAA and CODEBB, so CODECC is refused for her but not for
    // Ben. The later 429 rows must all resolve to her address: the rightmost entry counts, and a
    // trailing trusted proxy such as ::1 is skipped.
    expectStatuses(server.port(), "127.0.0.1",
                   {
                       {anna, "CODEAA", 200},
                       {anna, "CODEBB", 200},
                       {anna, "CODECC", 429},
                       {ben, "CODECC", 200}, // another client behind the same proxy
                       // What the client wrote itself stands left of what the proxy appended.
                       {{{"X-Forwarded-For", "198.51.100.9, 203.0.113.1"}}, "CODEDD", 429},
                       {{{"X-Forwarded-For", "203.0.113.1, ::1"}}, "CODEDD", 429},
                       {{{"Forwarded", "for=203.0.113.1"}}, "CODEDD", 429},
                       {{{"Forwarded", R"(for="[2001:db8::1]:4711")"}}, "CODEDD", 200},
                       {{}, "CODEAA", 200}, // no header: the proxy's own budget
                   });

    // Websockets count against the client too, not against the proxy's single connection.
    WebSocketClient annasSocket(server.port(), v1Query(), "127.0.0.1", anna);
    // With one connection allowed per address, this would be refused if both sockets counted for
    // 127.0.0.1.
    WebSocketClient bensSocket(server.port(), v1Query(), "127.0.0.1", ben);
    // Anna's first socket is still open, so a second one exceeds her limit.
    EXPECT_EQ(websocketRefusal(server.port(), v1Query(), anna).status, 429u);
    // CODEBB is already among her two codes and costs nothing new, while CODEEE would be a third.
    // HTTP calls and joins draw on the same budget.
    annasSocket.sendJson(join("k", "1", "realtime:thrumlet-CODEBB"));
    annasSocket.sendJson(join("k", "2", "realtime:thrumlet-CODEEE"));
    std::vector<std::string> statuses;
    for (int i = 0; i < 2; ++i) {
        const auto reply = annasSocket.readEvent("phx_reply");
        ASSERT_TRUE(reply);
        statuses.push_back((*reply)["payload"]["status"]);
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"ok", "error"}))
        << "a join uses the codes of the client the proxy named";
}

TEST(ForwardedClients, HeadersFromAPeerThatIsNoTrustedProxyAreIgnored) {
    TempDirectory data;
    ServerProcess server(
        {"--data", data.path(), "--codes-per-hour", "2", "--trusted-proxy", "::1"});
    // Only ::1 is trusted, but the calls come from 127.0.0.1. All four are charged to that peer:
    // two codes fit, the third and fourth do not.
    expectStatuses(server.port(), "127.0.0.1",
                   {
                       {anna, "CODEAA", 200},
                       {ben, "CODEBB", 200},
                       {{{"Forwarded", "for=203.0.113.3"}}, "CODECC", 429},
                       {{}, "CODEDD", 429},
                   });
}

TEST(ForwardedClients, Ipv6ClientsShareOneBudgetPerSlash64) {
    TempDirectory data;
    ServerProcess server({"--listen", "[::1]:0", "--data", data.path(), "--codes-per-hour", "2",
                          "--trusted-proxy", "::1"});
    const auto from = [](const char* address) { return Headers{{"X-Forwarded-For", address}}; };
    // The first two addresses differ only in their lower 64 bits, so together they fill one budget
    // and ::b is refused. The last call is in that same /64 but repeats CODEAA, which is already
    // counted.
    expectStatuses(server.port(), "::1",
                   {
                       {from("2001:db8:1:2::a"), "CODEAA", 200},
                       {from("2001:db8:1:2:ffff:ffff:ffff:ffff"), "CODEBB", 200},
                       {from("2001:db8:1:2::b"), "CODECC", 429},
                       {from("2001:db8:1:3::a"), "CODECC", 200}, // the next /64
                       {from("[2001:db8:1:2::c]:4711"), "CODEAA", 200},
                   });
}
