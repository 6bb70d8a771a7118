// SPDX-License-Identifier: MIT
// Acknowledged reading of the mailbox on a real server: answers lost to a reset or to a
// killed server hand the thumps over again, and each reaches each device once.
#include "mailbox_loss_cycles.h"
#include "postgres_database.h"
#include "server_process.h"
#include "server_test_support.h"

#include <set>

using namespace thrumlet::server;
using namespace thrumlet::server::testing;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

class MailboxFailureTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "sqlite")
            return;
        database_ = std::make_unique<PostgresDatabase>();
        if (database_->url().empty()) {
            if (servicesRequired())
                FAIL() << "THRUMLET_TEST_PG_URL is not set";
            GTEST_SKIP() << "no PostgreSQL configured (THRUMLET_TEST_PG_URL)";
        }
    }

    std::vector<std::string> storeArguments() const {
        if (database_)
            return {"--database", database_->url()};
        return {"--data", data_.path()};
    }

private:
    TempDirectory data_;
    std::unique_ptr<PostgresDatabase> database_;
};

std::vector<std::int64_t> ids(const HttpResult& answer) {
    std::vector<std::int64_t> out;
    for (const json& row : json::parse(answer.body))
        out.push_back(row.at("id").get<std::int64_t>());
    return out;
}

void postThenReset(unsigned short port, const std::string& function, const json& body) {
    httpPostThenReset(port, "/rest/v1/rpc/" + function, body.dump(), {{"apikey", key}}, 300ms);
}

} // namespace

TEST_P(MailboxFailureTest, AnswersLostToAResetAreHandedOverAgain) {
    ServerProcess server(storeArguments());
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(rpc(server.port(), "send_thump",
                      {{"p_code", "RESETCODE"},
                       {"p_sender", "desk"},
                       {"p_from", "Desk"},
                       {"p_pattern", "p" + std::to_string(i)}})
                      .status,
                  204u);
    const json phone{{"p_code", "RESETCODE"}, {"p_me", "phone"}};
    postThenReset(server.port(), "peek_thumps", phone);
    const HttpResult peeked = rpc(server.port(), "peek_thumps", phone);
    ASSERT_EQ(peeked.status, 200u);
    const std::vector<std::int64_t> all = ids(peeked);
    ASSERT_EQ(all.size(), 5u) << "the reset lost nothing";

    // The acknowledgement's answer is lost too: it may or may not have counted, and a repeat
    // comes with the ids the phone already has.
    json acknowledgement = phone;
    acknowledgement["p_ids"] = all;
    postThenReset(server.port(), "ack_thumps", acknowledgement);
    const HttpResult again = rpc(server.port(), "peek_thumps", phone);
    ASSERT_EQ(again.status, 200u);
    for (const std::int64_t id : ids(again))
        EXPECT_TRUE(std::set<std::int64_t>(all.begin(), all.end()).count(id)) << id;
    EXPECT_EQ(rpc(server.port(), "ack_thumps", acknowledgement).status, 204u);
    EXPECT_EQ(rpc(server.port(), "peek_thumps", phone).body, "[]");
    EXPECT_EQ(ids(rpc(server.port(), "take_thumps", {{"p_code", "RESETCODE"}, {"p_me", "tv"}})),
              all)
        << "other devices are untouched";
}

TEST_P(MailboxFailureTest, EveryAcknowledgedThumpReachesEveryReaderOnceThroughKills) {
    const KillCycleReport report =
        runKillCycles(storeArguments(), MailboxReading::peekAndAck, 8, 2);
    EXPECT_GT(report.acknowledged, 0);
    EXPECT_EQ(report.lost, 0);
    EXPECT_EQ(report.feltTwice, 0);
}

// Refused alike by both stores, before either sees them: a 400, never a 503 or a log line.
TEST_P(MailboxFailureTest, PushEndpointsAreJudgedAlikeOnBothStores) {
    ServerProcess server(storeArguments());
    for (const char* endpoint : {"https://evil.example#@127.0.0.1/x",
                                 "https://push.example.org:99999/up", "https://evil.example?@x/"}) {
        const HttpResult answer =
            rpc(server.port(), "register_push",
                {{"p_code", "PUSHCODE"}, {"p_me", "phone"}, {"p_endpoint", endpoint}});
        EXPECT_EQ(answer.status, 400u) << endpoint << ": " << answer.body;
    }
    EXPECT_EQ(rpc(server.port(), "has_push", {{"p_code", "PUSHCODE"}, {"p_me", "desk"}}).body,
              "false");
    EXPECT_EQ(rpc(server.port(), "register_push",
                  {{"p_code", "PUSHCODE"},
                   {"p_me", "phone"},
                   {"p_endpoint", "https://push.example.org:8443/up?x=1"}})
                  .status,
              204u);
    EXPECT_FALSE(server.waitForOutput("error:", 300ms)) << server.output();
}

INSTANTIATE_TEST_SUITE_P(Stores, MailboxFailureTest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             return param.param;
                         });
