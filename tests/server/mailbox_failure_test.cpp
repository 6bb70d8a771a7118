// SPDX-License-Identifier: MIT
// Acknowledged reading of the mailbox on a real server: answers lost to a reset or to a
// killed server hand the thumps over again, and each reaches each device once.
#include "mailbox_loss_cycles.h"
#include "postgres_database.h"
#include "server_process.h"
#include "server_test_support.h"

#include <atomic>
#include <filesystem>
#include <libpq-fe.h>
#include <set>
#include <sqlite3.h>
#include <sys/resource.h>
#include <thread>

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

    // Makes the store fail its writes from now on, the way a full disk does: SQLite gets a
    // file size limit (with SIGXFSZ ignored, as the launcher below does, writes past it fail),
    // PostgreSQL a constraint no thump meets.
    void failWrites(pid_t server) const {
        if (database_) {
            database_->execute("alter table public.thumps add constraint disk_full check (false)"
                               " not valid");
            return;
        }
        std::uintmax_t largest = 0;
        for (const auto& file : std::filesystem::directory_iterator(data_.path()))
            largest = std::max(largest, file.file_size());
        const rlimit limit{largest + 16 * 1024, RLIM_INFINITY};
        ASSERT_EQ(::prlimit(server, RLIMIT_FSIZE, &limit, nullptr), 0);
    }
    void healWrites(pid_t server) const {
        if (database_) {
            database_->execute("alter table public.thumps drop constraint disk_full");
            return;
        }
        const rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
        ASSERT_EQ(::prlimit(server, RLIMIT_FSIZE, &limit, nullptr), 0);
    }

    // Delivery marks the store holds, of every code and device.
    std::int64_t deliveryRows() const {
        if (database_)
            return std::stoll(database_->scalar("select count(*) from public.thump_deliveries"));
        sqlite3* db = nullptr;
        sqlite3_open((data_.path() + "/mailbox.sqlite3").c_str(), &db);
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM deliveries", -1, &count, nullptr);
        const std::int64_t rows =
            sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
        sqlite3_finalize(count);
        sqlite3_close(db);
        return rows;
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

// A failing store says so once, with its cause, however many calls it fails, and says when it
// works again; nothing it acknowledged is lost.
TEST_P(MailboxFailureTest, AStoreFailureIsLoggedOncePerEpisodeWithItsCause) {
    // Ignored signals stay ignored across exec, so a write past the size limit fails with
    // an error instead of ending the server.
    ServerProcess server(storeArguments(), {"/bin/sh", "-c", "trap '' XFSZ; exec \"$0\" \"$@\""});
    const json thump{
        {"p_code", "FULLCODE"}, {"p_sender", "desk"}, {"p_from", "Desk"}, {"p_pattern", "tap"}};
    int stored = 0;
    for (; stored < 3; ++stored)
        ASSERT_EQ(rpc(server.port(), "send_thump", thump).status, 204u);
    failWrites(server.pid());
    int failed = 0;
    for (int i = 0; i < 200 && failed < 10; ++i) {
        const unsigned status = rpc(server.port(), "send_thump", thump).status;
        if (status == 204)
            ++stored;
        else if (status == 503)
            ++failed;
        else
            FAIL() << status;
    }
    ASSERT_EQ(failed, 10) << "the store never failed";
    ASSERT_TRUE(server.waitForOutput("the mailbox store is failing", 5s)) << server.output();
    EXPECT_FALSE(server.waitForOutput("error:", 500ms)) << "one line for the episode:\n"
                                                        << server.output();
    const std::string output = server.output();
    EXPECT_TRUE(output.find("full") != std::string::npos ||
                output.find("disk I/O") != std::string::npos ||
                output.find("constraint") != std::string::npos)
        << "the line gives the cause: " << output;

    healWrites(server.pid());
    // It counts as working once it has failed nothing for a while, and says so.
    bool recovered = false;
    for (int i = 0; i < 100 && !recovered; ++i) {
        ASSERT_EQ(rpc(server.port(), "send_thump", thump).status, 204u);
        ++stored;
        recovered = server.waitForOutput("the mailbox store works again", 200ms);
    }
    EXPECT_TRUE(recovered) << server.output();
    const HttpResult all =
        rpc(server.port(), "peek_thumps", {{"p_code", "FULLCODE"}, {"p_me", "tv"}});
    EXPECT_EQ(ids(all).size(), static_cast<std::size_t>(stored));
}

// A send whose answer was lost is sent again under the same id, and felt once; one that is
// pushed is pushed once.
TEST_P(MailboxFailureTest, ASendRetriedUnderItsIdIsStoredOnce) {
    std::vector<std::string> arguments = storeArguments();
    arguments.push_back("--allow-http-push-loopback");
    ServerProcess server(arguments);
    RecordingEndpoint phone;
    ASSERT_EQ(rpc(server.port(), "register_push",
                  {{"p_code", "ONCECODE"}, {"p_me", "phone"}, {"p_endpoint", phone.url()}})
                  .status,
              204u);
    const json thump{{"p_code", "ONCECODE"},
                     {"p_sender", "desk"},
                     {"p_from", "Desk"},
                     {"p_pattern", "tap"},
                     {"p_id", "7d4c2f"}};
    postThenReset(server.port(), "send_thump", thump);
    EXPECT_EQ(rpc(server.port(), "send_thump", thump).status, 204u);
    EXPECT_EQ(rpc(server.port(), "send_thump", thump).status, 204u);
    const std::vector<std::int64_t> stored =
        ids(rpc(server.port(), "peek_thumps", {{"p_code", "ONCECODE"}, {"p_me", "phone"}}));
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_TRUE(phone.nextBody(5s));
    EXPECT_FALSE(phone.nextBody(1s)) << "a repeat is not pushed again";
}

// A code held up in the database (a long transaction, a lock) holds one connection, not all.
TEST_P(MailboxFailureTest, ACodeHeldUpInTheDatabaseDoesNotStarveTheOthers) {
    if (GetParam() == "sqlite")
        GTEST_SKIP() << "one writer: every call waits in the same line";
    std::vector<std::string> arguments = storeArguments();
    arguments.insert(arguments.end(), {"--store-threads", "2"});
    ServerProcess server(arguments);
    const std::string url = storeArguments().at(1);
    PGconn* holder = PQconnectdb(url.c_str());
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
    PQclear(PQexec(holder, "select pg_advisory_lock(hashtext('thrumlet:BUSYCODE'))"));
    const json busy{
        {"p_code", "BUSYCODE"}, {"p_sender", "desk"}, {"p_from", "Desk"}, {"p_pattern", "tap"}};
    std::vector<std::thread> waiting;
    std::atomic<int> stored{0};
    for (int i = 0; i < 4; ++i)
        waiting.emplace_back([&] {
            if (rpc(server.port(), "send_thump", busy).status == 204)
                ++stored;
        });
    std::this_thread::sleep_for(500ms); // their calls are in
    const HttpResult other = rpc(
        server.port(), "send_thump",
        {{"p_code", "OTHERCODE"}, {"p_sender", "desk"}, {"p_from", "Desk"}, {"p_pattern", "tap"}});
    EXPECT_EQ(other.status, 204u) << "the other code waited behind the busy one";
    PQclear(PQexec(holder, "select pg_advisory_unlock_all()"));
    PQfinish(holder);
    for (auto& thread : waiting)
        thread.join();
    EXPECT_EQ(stored, 4);
}

// A client that acknowledges part of an answer, newest first, still gets the rest again.
TEST_P(MailboxFailureTest, AThumpLeftUnacknowledgedComesBackWhateverWasAcknowledgedAfter) {
    ServerProcess server(storeArguments());
    for (const char* pattern : {"one", "two", "three"})
        ASSERT_EQ(rpc(server.port(), "send_thump",
                      {{"p_code", "GAPSCODE"},
                       {"p_sender", "desk"},
                       {"p_from", "Desk"},
                       {"p_pattern", pattern}})
                      .status,
                  204u);
    const json phone{{"p_code", "GAPSCODE"}, {"p_me", "phone"}};
    const std::vector<std::int64_t> all = ids(rpc(server.port(), "peek_thumps", phone));
    ASSERT_EQ(all.size(), 3u);
    json acknowledgement = phone;
    acknowledgement["p_ids"] = {all[1]};
    ASSERT_EQ(rpc(server.port(), "ack_thumps", acknowledgement).status, 204u);
    EXPECT_EQ(ids(rpc(server.port(), "peek_thumps", phone)),
              (std::vector<std::int64_t>{all[0], all[2]}));
}

// Every made-up device id could have all of a code's thumps marked for it once more.
TEST_P(MailboxFailureTest, MadeUpDeviceIdsCannotMultiplyTheDeliveryRows) {
    std::vector<std::string> arguments = storeArguments();
    arguments.insert(arguments.end(), {"--devices-per-hour", "5"});
    ServerProcess server(arguments);
    constexpr int thumps = 50;
    std::vector<std::int64_t> all;
    for (int i = 0; i < thumps; ++i)
        ASSERT_EQ(rpc(server.port(), "send_thump",
                      {{"p_code", "ROWSCODE"},
                       {"p_sender", "desk"},
                       {"p_from", "Desk"},
                       {"p_pattern", "tap"}})
                      .status,
                  204u);
    const HttpResult peeked =
        rpc(server.port(), "peek_thumps", {{"p_code", "ROWSCODE"}, {"p_me", "tv"}});
    all = ids(peeked);
    ASSERT_EQ(all.size(), std::size_t{thumps});
    int refused = 0;
    for (int call = 0; call < 40; ++call) {
        const std::string me = "made-up-" + std::to_string(call);
        const auto answer =
            call % 2 == 0
                ? rpc(server.port(), "ack_thumps",
                      {{"p_code", "ROWSCODE"}, {"p_me", me}, {"p_ids", all}})
                : rpc(server.port(), "take_thumps", {{"p_code", "ROWSCODE"}, {"p_me", me}});
        if (answer.status == 429)
            ++refused;
        else
            EXPECT_LT(answer.status, 300u) << answer.body;
    }
    EXPECT_EQ(refused, 37) << "desk and tv, then three made-up ids";
    EXPECT_LE(deliveryRows(), 3 * thumps);
    // The ids already in use this hour go on working.
    EXPECT_EQ(
        rpc(server.port(), "ack_thumps", {{"p_code", "ROWSCODE"}, {"p_me", "tv"}, {"p_ids", all}})
            .status,
        204u);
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
