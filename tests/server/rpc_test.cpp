// SPDX-License-Identifier: MIT
#include "base/device_key.h"
#include "core/rpc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace thrumlet::server;

namespace {

// Checks how an RPC request is turned into a typed call or a ready HTTP error, and which URLs a
// device may register as its push endpoint. parseRpcCall returns a variant: RpcCall when the name,
// parameters and values all pass, HttpAnswer otherwise, so the tests ask which alternative it
// holds before reading it. This helper covers the refused side; if a call is accepted after all,
// it records a failure and returns an empty answer so that the calling test can go on. The
// endpoint tests call the URL functions directly, and the last test pins the hash used as a
// device's key.
HttpAnswer refusal(std::string_view function, std::string_view body, RpcRules rules = {}) {
    auto parsed = parseRpcCall(function, body, rules);
    EXPECT_TRUE(std::holds_alternative<HttpAnswer>(parsed)) << function << " " << body;
    return std::holds_alternative<HttpAnswer>(parsed) ? std::get<HttpAnswer>(parsed) : HttpAnswer{};
}

} // namespace

TEST(RpcParse, AcceptsEachFunctionWithItsParameters) {
    const auto call =
        parseRpcCall("send_thump",
                     R"({"p_code":"ABCDEF","p_sender":"dev-1","p_from":"","p_pattern":"tap"})", {});
    ASSERT_TRUE(std::holds_alternative<RpcCall>(call));
    const auto& send = std::get<RpcCall>(call);
    EXPECT_EQ(send.function, RpcFunction::sendThump);
    EXPECT_EQ(send.code, "ABCDEF");
    EXPECT_EQ(send.device, "dev-1");
    EXPECT_EQ(send.pattern, "tap");

    const std::pair<const char*, RpcFunction> others[] = {
        {"take_thumps", RpcFunction::takeThumps},
        {"peek_thumps", RpcFunction::peekThumps},
        {"thump_receipts", RpcFunction::thumpReceipts},
        {"has_push", RpcFunction::hasPush},
        {"unregister_push", RpcFunction::unregisterPush}};
    // All of these take the same two parameters, so one body serves them and only the function
    // name decides the result.
    for (const auto& [name, function] : others) {
        const auto parsed = parseRpcCall(name, R"({"p_me":"d","p_code":"ABCDEF"})", {});
        ASSERT_TRUE(std::holds_alternative<RpcCall>(parsed)) << name;
        EXPECT_EQ(std::get<RpcCall>(parsed).function, function);
    }

    // 9007199254740993 is 2^53 + 1. Read through a double it would become 9007199254740992 and
    // acknowledge another row, so ids must stay integers all the way. Their order is kept too.
    const auto ack = parseRpcCall(
        "ack_thumps", R"({"p_code":"ABCDEF","p_me":"d","p_ids":[3,9007199254740993,1]})", {});
    ASSERT_TRUE(std::holds_alternative<RpcCall>(ack));
    EXPECT_EQ(std::get<RpcCall>(ack).function, RpcFunction::ackThumps);
    EXPECT_EQ(std::get<RpcCall>(ack).ids,
              (std::vector<std::int64_t>{3, 9'007'199'254'740'993, 1})); // past 2^53, exact
}

TEST(RpcParse, RefusalsFollowPostgrest) {
    struct Case {
        const char* function;
        const char* body;
        unsigned status;
        const char* code;
    };
    // Names are answered differently from values: an unknown function, a missing parameter or an
    // extra one gives 404, as if no such function existed, while a right set of names with a bad
    // value gives 400. A body that isn't a JSON object, or is nested too deeply, has a code of its
    // own, and so has a NUL character inside a string. The id 9223372036854775808 is 2^63, one
    // more than a signed 64-bit integer holds.
    const Case cases[] = {
        {"drop_table", R"({"p_code":"ABCDEF"})", 404, "PGRST202"},
        {"take_thumps", R"({"p_code":"ABCDEF"})", 404, "PGRST202"},                  // missing
        {"take_thumps", R"({"p_code":"ABCDEF","p_me":"d","x":1})", 404, "PGRST202"}, // extra
        {"take_thumps", R"({"p_code":"ABCDEF","p_me":5})", 400, "22023"},            // type
        {"take_thumps", R"({"p_code":"ABCDE","p_me":"d"})", 400, "22023"},           // short
        {"take_thumps", R"({"p_code":"ABCDEF","p_me":""})", 400, "22023"},           // empty
        {"take_thumps",
         R"({"p_code":"ABCDEF","p_me":"d"})"
         "x",
         400, "PGRST102"}, // junk
        {"take_thumps", "[1]", 400, "PGRST102"},
        {"take_thumps", "", 400, "PGRST102"},
        {"send_thump", R"({"p_code":"CODE\u0000XYZ","p_sender":"d","p_from":"","p_pattern":"tap"})",
         400, "22P05"}, // would land in CODE on PostgreSQL
        {"take_thumps", R"({"p_code":"ABCDEF","p_me":"d\u0000"})", 400, "22P05"},
        {"take_thumps",
         R"({"p_code":"ABCDEF","p_me":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
         400, "PGRST102"}, // 33 levels
        {"register_push", R"({"p_code":"ABCDEF","p_me":"d","p_endpoint":"http://example.com/"})",
         400, "22023"},
        {"ack_thumps", R"({"p_code":"ABCDEF","p_me":"d"})", 404, "PGRST202"},
        {"ack_thumps", R"({"p_code":"ABCDEF","p_me":"d","p_ids":"{1,2}"})", 400, "22023"},
        {"ack_thumps", R"({"p_code":"ABCDEF","p_me":"d","p_ids":[1.5]})", 400, "22023"},
        {"ack_thumps", R"({"p_code":"ABCDEF","p_me":"d","p_ids":["1"]})", 400, "22023"},
        {"ack_thumps", R"({"p_code":"ABCDEF","p_me":"d","p_ids":[9223372036854775808]})", 400,
         "22023"},
        {"ack_thumps", R"({"p_code":"ABCDEF","p_me":"d","p_ids":null})", 400, "22023"},
        {"peek_thumps", R"({"p_code":"ABCDEF","p_me":"d","p_ids":[]})", 404, "PGRST202"},
        {"felt_thumps", R"({"p_code":"ABCDEF","p_me":"d"})", 404, "PGRST202"},
        {"felt_thumps", R"({"p_code":"ABCDEF","p_me":"d","p_ids":[1.5]})", 400, "22023"},
        {"thump_receipts", R"({"p_code":"ABCDEF","p_me":"d","p_ids":[]})", 404, "PGRST202"},
        {"register_push", R"({"p_code":"ABCDEF","p_me":"d","p_endpoint":"file:///etc/passwd"})",
         400, "22023"},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = refusal(c.function, c.body);
        EXPECT_EQ(answer.status, c.status) << c.function << " " << c.body;
        const auto body = nlohmann::json::parse(answer.body);
        EXPECT_EQ(body["code"], c.code) << c.body;
        // Only the presence of these keys is checked, so a null value passes as well.
        for (const char* key : {"message", "details", "hint"})
            EXPECT_TRUE(body.contains(key));
    }
}

TEST(RpcParse, AnAcknowledgementHoldsAtMostOnePeekOfIds) {
    // Builds a body with count copies of the id 7, which lets the size vary while everything else
    // stays valid.
    const auto body = [](std::size_t count) {
        return nlohmann::json{
            {"p_code", "ABCDEF"}, {"p_me", "d"}, {"p_ids", std::vector<std::int64_t>(count, 7)}}
            .dump();
    };
    for (const char* function : {"ack_thumps", "felt_thumps"}) {
        // The limit is inclusive: 500 ids pass and 501 are refused. An empty list is a valid call
        // that acknowledges nothing.
        EXPECT_TRUE(std::holds_alternative<RpcCall>(parseRpcCall(function, body(500), {})));
        EXPECT_TRUE(std::holds_alternative<RpcCall>(parseRpcCall(function, body(0), {})));
        EXPECT_EQ(refusal(function, body(501)).status, 400u);
    }
    // Repeated ids are passed on as they came; the parser neither merges nor refuses them.
    const auto felt = parseRpcCall("felt_thumps", body(2), {});
    EXPECT_EQ(std::get<RpcCall>(felt).function, RpcFunction::feltThumps);
    EXPECT_EQ(std::get<RpcCall>(felt).ids, (std::vector<std::int64_t>{7, 7}));
}

TEST(RpcParse, BoundsCountCharactersNotBytes) {
    // The é takes two bytes in UTF-8, so a limit of 64 bytes would refuse this code although it
    // has just 64 characters. Adding one more letter makes 65 characters, which is too long by
    // either count.
    const std::string code64 = std::string(63, 'A') + "\u00e9"; // 64 characters, 65 bytes
    const std::string body = nlohmann::json{{"p_code", code64}, {"p_me", "d"}}.dump();
    EXPECT_TRUE(std::holds_alternative<RpcCall>(parseRpcCall("has_push", body, {})));
    const std::string tooLong = nlohmann::json{{"p_code", code64 + "A"}, {"p_me", "d"}}.dump();
    EXPECT_EQ(refusal("has_push", tooLong).status, 400u);
}

TEST(RpcParsing, SendThumpTakesAnOptionalIdOfTheClients) {
    const RpcRules rules;
    const auto withId = parseRpcCall(
        "send_thump",
        R"({"p_code":"K7PQ2M","p_sender":"me","p_from":"Me","p_pattern":"tap","p_id":"a-1"})",
        rules);
    ASSERT_TRUE(std::holds_alternative<RpcCall>(withId));
    EXPECT_EQ(std::get<RpcCall>(withId).thumpId, "a-1");
    // Leaving p_id out is no error: the call parses and thumpId is empty, which is how later code
    // can tell that the client named no id.
    const auto without = parseRpcCall(
        "send_thump", R"({"p_code":"K7PQ2M","p_sender":"me","p_from":"Me","p_pattern":"tap"})",
        rules);
    ASSERT_TRUE(std::holds_alternative<RpcCall>(without));
    EXPECT_TRUE(std::get<RpcCall>(without).thumpId.empty());
    // One character over the 64 allowed. The name p_id is known here, so the answer is 400 for a
    // bad value.
    const std::string tooLong(65, 'x');
    const auto refused = parseRpcCall("send_thump",
                                      R"({"p_code":"K7PQ2M","p_sender":"me","p_from":"Me",)"
                                      R"("p_pattern":"tap","p_id":")" +
                                          tooLong + R"("})",
                                      rules);
    ASSERT_TRUE(std::holds_alternative<HttpAnswer>(refused));
    EXPECT_EQ(std::get<HttpAnswer>(refused).status, 400u);
    // take_thumps has no p_id, so the same valid value counts as an extra parameter and gives 404.
    const auto unknown =
        parseRpcCall("take_thumps", R"({"p_code":"K7PQ2M","p_me":"me","p_id":"a-1"})", rules);
    ASSERT_TRUE(std::holds_alternative<HttpAnswer>(unknown));
    EXPECT_EQ(std::get<HttpAnswer>(unknown).status, 404u);
}

TEST(PushEndpoints, HttpsAlwaysPlainHttpOnlyOnLoopbackWhenAllowed) {
    EXPECT_TRUE(isAcceptablePushEndpoint("https://push.example.org/up/abc", false));
    // User information before the host is refused, even with https and an ordinary host after it.
    EXPECT_FALSE(isAcceptablePushEndpoint("https://user@push.example.org/", false));
    EXPECT_FALSE(isAcceptablePushEndpoint("https:///nohost", false));
    EXPECT_FALSE(isAcceptablePushEndpoint("https://a b/", false));
    // These have no readable host: an unclosed bracket, a port with nothing before it and empty
    // brackets. Allowing loopback does not help them.
    for (const char* unreadableHost : {"https://[abc/", "https://:443/", "https://[]/"})
        EXPECT_FALSE(isAcceptablePushEndpoint(unreadableHost, true)) << unreadableHost;
    EXPECT_FALSE(isAcceptablePushEndpoint("http://127.0.0.1:9/", false));
    EXPECT_TRUE(isAcceptablePushEndpoint("http://127.0.0.1:9/hook", true));
    EXPECT_TRUE(isAcceptablePushEndpoint("http://[::1]:9/hook", true));
    // The flag opens plain HTTP to loopback only. A private address still needs https, and
    // 127.0.0.1.example.com is a DNS name that merely begins like a loopback address.
    EXPECT_FALSE(isAcceptablePushEndpoint("http://10.0.0.1/hook", true));
    EXPECT_FALSE(isAcceptablePushEndpoint("http://127.0.0.1.example.com/", true));
}

// What two parsers could read differently is refused, whatever the rules.
TEST(PushEndpoints, OnlyPlainHostPortAndPath) {
    // The flag is true throughout, so each refusal comes from the form of the URL and not from
    // where it points. Ports must be plain digits from 1 to 65535, and brackets may hold only an
    // IPv6 address without a zone, followed by a port, a path or nothing.
    for (const char* url :
         {"https://evil.example#@127.0.0.1/x", "https://evil.example/x#frag",
          "https://evil.example?@127.0.0.1/", "https://evil.example\\@127.0.0.1/",
          "https://push.example.org:99999/", "https://push.example.org:0/",
          "https://push.example.org:/", "https://push.example.org:8a/",
          "https://push.example.org:443:443/", "https://pu%73h.example.org/",
          "https://[::1%25eth0]/", "https://[push.example.org]/", "https://[::1]x/",
          "ftp://push.example.org/", "https://push.example.org\x01/"})
        EXPECT_FALSE(isAcceptablePushEndpoint(url, true)) << url;
    // The host comes back without its brackets, the port as text, and the target holds the path
    // and the query together, as an HTTP request line needs them.
    const auto parts = parsePushEndpoint("https://[2001:db8::1]:8443/up/a?b=c");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->host, "2001:db8::1");
    EXPECT_EQ(parts->port, "8443");
    EXPECT_EQ(parts->target, "/up/a?b=c");
    // Missing parts are filled in: plain http gives port 80, and an absent path becomes "/".
    const auto bare = parsePushEndpoint("http://push.example.org");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->tls);
    EXPECT_EQ(bare->port, "80");
    EXPECT_EQ(bare->target, "/");
    EXPECT_TRUE(isAcceptablePushEndpoint("https://push.example.org:65535/up?x=1", false));
}

TEST(PushEndpoints, HttpsToThisMachineOrAPrivateNetworkOnlyWhenAllowed) {
    const char* nonPublic[] = {
        "https://127.0.0.1:8443/",
        "https://localhost/",
        "https://a.localhost/",
        "https://[::1]/",
        "https://10.1.2.3/",
        "https://172.20.0.1/",
        "https://192.168.1.1/",
        "https://169.254.169.254/latest",
        "https://100.64.0.1/",
        "https://0.0.0.0/",
        "https://[fd00::1]/",
        "https://[fe80::1]/",
        "https://[::ffff:10.0.0.1]/",
        "https://255.255.255.255/",
        "https://[::]/",
    };
    for (const char* url : nonPublic) {
        EXPECT_FALSE(isAcceptablePushEndpoint(url, false)) << url;
        EXPECT_TRUE(isAcceptablePushEndpoint(url, true)) << url;
    }
    for (const char* url : {"https://172.32.0.1/", "https://8.8.8.8/", "https://[2001:db8::1]/",
                            "https://192.169.0.1/", "https://push.example.org:8443/x"})
        EXPECT_TRUE(isAcceptablePushEndpoint(url, false)) << url;
}

// The app derives the same keys (its relay tests hold the same pairs).
TEST(DeviceKey, IsTheHexSha256OfTheIdsUtf8) {
    EXPECT_EQ(deviceKey("me"), "2744ccd10c7533bd736ad890f9dd5cab2adb27b07d500b9493f29cdc420cb2e0");
    // The ë is hashed as its two UTF-8 bytes, C3 AB. Another encoding or normal form would give
    // another key, and the two sides would no longer agree.
    EXPECT_EQ(deviceKey("Zo\u00eb"),
              "c6a12698582fc1104ea24107a2d7268145ff06ef859707729d01fd060897f067");
}
