// SPDX-License-Identifier: MIT
// Remote calls over real HTTP to a scripted backend on loopback.
#include "relay/rpc_client.h"
#include "scripted_backend.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// What one call reported. `arrived` tells a callback that ran from one that never did, since both
// can leave `value` empty. Within an arrived answer, nullopt means the call failed, while a JSON
// null means it succeeded without a usable value.
struct Answer {
    bool arrived = false;
    std::optional<QJsonValue> value;
    bool functionMissing = false;
};

// Turns the callback API into a blocking one by waiting until the callback sets `arrived` or `ms`
// runs out. On a timeout the returned Answer still holds its defaults, so check `arrived` before
// reading the rest.
Answer callAndWait(RpcClient& client, const QString& function, int ms = 2000) {
    Answer answer;
    client.call(function, QJsonObject{{u"p_code"_s, u"ABC123"_s}, {u"p_me"_s, u"me"_s}},
                [&answer](CallAnswer result) {
                    answer.arrived = true;
                    answer.value = std::move(result.value);
                    answer.functionMissing = result.functionMissing;
                });
    waitFor([&] { return answer.arrived; }, ms);
    return answer;
}

} // namespace

TEST(RpcClient, StatusAndBodyBecomeTheAnswer) {
    struct Case {
        HttpAnswer reply;
        std::optional<QJsonValue> expected;
        bool functionMissing = false;
    };
    // The status decides before the body does: 500 with the valid body "true" still gives nullopt,
    // while 200 with "not json" and 204 with no body both give JSON null. `functionMissing` needs
    // status 404 and code PGRST202 together; the last two rows each break one half of that pair
    // and expect false.
    const Case cases[] = {
        {{200, "true"}, QJsonValue(true)},
        {{200, " true\n"}, QJsonValue(true)},
        {{200, "\"true\""}, QJsonValue(u"true"_s)},
        {{200, "[true]"}, QJsonValue(QJsonArray{true})},
        {{200, "null"}, QJsonValue(QJsonValue::Null)},
        {{200, "not json"}, QJsonValue(QJsonValue::Null)},
        {{204, {}}, QJsonValue(QJsonValue::Null)},
        {{401, R"({"code":"42501","message":"denied"})"}, std::nullopt},
        {{500, "true"}, std::nullopt},
        {{404, R"({"code":"PGRST202","message":"Could not find the function"})"},
         std::nullopt,
         true},
        {{404, R"({"code":"PGRST205"})"}, std::nullopt},
        {{400, R"({"code":"PGRST202"})"}, std::nullopt},
    };
    // One client serves all the cases, so an earlier failure must not affect the next answer.
    ScriptedBackend backend;
    RpcClient client(backend.settings(), 2s);
    for (const Case& c : cases) {
        backend.answers[u"has_push"_s] = c.reply;
        const Answer answer = callAndWait(client, u"has_push"_s);
        ASSERT_TRUE(answer.arrived) << c.reply.body.toStdString();
        EXPECT_EQ(answer.value, c.expected) << c.reply.status << " " << c.reply.body.toStdString();
        EXPECT_EQ(answer.functionMissing, c.functionMissing) << c.reply.body.toStdString();
    }
}

TEST(RpcClient, SendsOnlyTheKeyAndTheJsonBody) {
    ScriptedBackend backend;
    backend.answers[u"take_thumps"_s] = {200, "[]"};
    RpcClient client(backend.settings(), 2s);
    ASSERT_TRUE(callAndWait(client, u"take_thumps"_s).arrived);
    const HttpRequest take = backend.requestsTo(u"take_thumps"_s).at(0);
    EXPECT_EQ(take.method, "POST");
    EXPECT_EQ(take.path, "/rest/v1/rpc/take_thumps");
    // Comparing parsed objects keeps key order and whitespace in the body from mattering.
    EXPECT_EQ(take.json(),
              QJsonDocument::fromJson(R"({"p_code": "ABC123", "p_me": "me"})").object());
    EXPECT_EQ(take.headers.value("apikey"), "test-key");
    EXPECT_EQ(take.headers.value("content-type"), "application/json");
    // Qt's own transport headers are fine; nothing else of ours may go out.
    const QList<QByteArray> allowed = {
        "apikey",     "content-type",    "content-length",  "host",
        "connection", "accept-encoding", "accept-language", "user-agent"};
    // The match is exact and case-sensitive, so a new header fails here until its lower-case name
    // joins the list.
    for (const QByteArray& name : take.headers.keys())
        EXPECT_TRUE(allowed.contains(name)) << name.toStdString();
}

TEST(RpcClient, UnusableBaseAnswersAtOnceWithoutARequest) {
    ScriptedBackend backend;
    RpcClient client(BackendSettings{u"http://example.com"_s, u"k"_s}, 2s);
    bool answered = false;
    client.call(u"send_thump"_s, {}, [&](const CallAnswer& result) {
        answered = true;
        EXPECT_FALSE(result.value.has_value());
    });
    // Checked before any event processing, so the callback must have run inside `call()` itself.
    EXPECT_TRUE(answered);
    spin(50);
    EXPECT_TRUE(backend.requests.empty());
}

TEST(RpcClient, UnansweredCallTimesOut) {
    ScriptedBackend backend;
    backend.holdAnswers = true;
    RpcClient client(backend.settings(), 100ms);
    // The 1000 ms wait is ten times the client's 100 ms limit, leaving room for the client's own
    // timeout to deliver the answer.
    const Answer answer = callAndWait(client, u"send_thump"_s, 1000);
    ASSERT_TRUE(answer.arrived);
    EXPECT_FALSE(answer.value.has_value());
}

TEST(RpcClient, AnswerArrivesAfterTheClientIsGone) {
    ScriptedBackend backend;
    backend.answers[u"has_push"_s] = {200, "true"};
    // Declared outside the inner block because the callback writes to it after the client is
    // destroyed.
    Answer answer;
    {
        RpcClient client(backend.settings(), 2s);
        client.call(u"has_push"_s, {}, [&](CallAnswer result) {
            answer.arrived = true;
            answer.value = std::move(result.value);
        });
    }
    // Events are first processed here, with the client already gone, so a pending call must not
    // depend on its client's lifetime.
    ASSERT_TRUE(waitFor([&] { return answer.arrived; }));
    EXPECT_EQ(answer.value, QJsonValue(true));
    // Runs outstanding `deleteLater()` deletions now, while the backend still exists, instead of
    // leaving them for a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
