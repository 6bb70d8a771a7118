// SPDX-License-Identifier: MIT
// One suite for both mailbox stores.
#include "base/device_key.h"
#include "core/rpc.h"
#include "postgres_database.h"
#include "store/store.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <thread>

using namespace thrumlet::server;

namespace {

// Tests written with TEST_P run once on a SQLite file in a directory of their own and once on
// PostgreSQL. open() can be called several times in a test: each call gives another store on the
// same data, which is how the tests act out a restart or several servers at work together.
class StoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            database_ = std::make_unique<PostgresDatabase>();
            if (database_->url().empty()) {
                // FAIL and GTEST_SKIP both return from SetUp, and gtest then leaves out the test
                // body, so no test goes on with an empty url. servicesRequired() decides whether
                // the missing database counts as a failure or a skip.
                if (servicesRequired())
                    FAIL() << "THRUMLET_TEST_PG_URL is not set";
                GTEST_SKIP() << "no PostgreSQL configured (THRUMLET_TEST_PG_URL)";
            }
        } else {
            directory_ = std::filesystem::temp_directory_path() /
                         ("thrumlet-store-" + std::to_string(::getpid()) + "-" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
            // gtest puts a slash into the name of a parameterized test, as in
            // TextStaysText/sqlite, so the path can have two new levels. create_directory would
            // make only the last one and fail.
            std::filesystem::create_directories(directory_);
        }
    }
    void TearDown() override {
        // The path stays empty on PostgreSQL, where SetUp made no directory.
        if (!directory_.empty())
            std::filesystem::remove_all(directory_);
    }

    std::unique_ptr<Store> open(MailboxLimits limits = {}) {
        if (GetParam() == "postgresql")
            return openPostgresStore(database_->url(), limits);
        return openSqliteStore((directory_ / "mailbox.sqlite3").string(), limits);
    }

    // Leaves the rows (each store's own SQL) as a store of the version before device keys wrote
    // them: private ids in the clear, no upgrade run yet.
    void writeAsEarlierVersion(const std::string& sqliteRows, const std::string& postgresRows) {
        if (GetParam() == "postgresql") {
            // The opened store is dropped at once; it is needed only for the tables its migrations
            // create. The rows then go in with private ids, and all records of applied migrations
            // but the first are deleted, so the next open() runs the later migrations over these
            // rows.
            open();
            database_->execute(postgresRows + "; delete from thrumlet.applied_migrations"
                                              " where version <> '20260101000000'");
            return;
        }
        // Here the old tables are written out by hand, so this has to run before the first open()
        // of the test: once a store has made its own tables, these CREATE statements would fail.
        sqliteExecute(R"sql(
            CREATE TABLE thumps (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL,
                sender TEXT NOT NULL, from_name TEXT NOT NULL, pattern TEXT NOT NULL,
                created_ms INTEGER NOT NULL);
            CREATE TABLE deliveries (thump_id INTEGER NOT NULL REFERENCES thumps (id)
                ON DELETE CASCADE, device TEXT NOT NULL, PRIMARY KEY (thump_id, device))
                WITHOUT ROWID;
            CREATE TABLE push_endpoints (code TEXT NOT NULL, device TEXT NOT NULL,
                endpoint TEXT NOT NULL, PRIMARY KEY (code, device)) WITHOUT ROWID;)sql" +
                      sqliteRows);
    }

    void sqliteExecute(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((directory_ / "mailbox.sqlite3").string().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // Endpoint rows the store keeps for a code, fan-out cap or not.
    std::string storedEndpointRows(const std::string& code) {
        // The code goes into the SQL as it is, so pass only plain names without quotes.
        const std::string count = "select count(*) from push_endpoints where code = '" + code + "'";
        if (GetParam() == "postgresql")
            return database_->scalar(count);
        std::string rows;
        sqlite3* db = nullptr;
        sqlite3_open((directory_ / "mailbox.sqlite3").string().c_str(), &db);
        // A count gives one row, so the callback runs once; returning 0 lets sqlite3_exec go on,
        // and another value would abort it. If the query fails, rows stays empty and matches no
        // expected number.
        sqlite3_exec(
            db, count.c_str(),
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0];
                return 0;
            },
            &rows, nullptr);
        sqlite3_close(db);
        return rows;
    }

    std::unique_ptr<PostgresDatabase> database_;
    std::filesystem::path directory_;
};

// This and the two helpers below keep the order of the store's answer, so one comparison checks
// which rows came and in what order.
std::vector<std::string> patterns(const std::vector<StoredThump>& thumps) {
    std::vector<std::string> out;
    for (const auto& thump : thumps)
        out.push_back(thump.pattern);
    return out;
}

std::vector<std::string> endpointsOf(const std::vector<PushTarget>& targets) {
    std::vector<std::string> out;
    for (const auto& target : targets)
        out.push_back(target.subscription.endpoint);
    return out;
}

std::vector<std::int64_t> ids(const std::vector<StoredThump>& thumps) {
    std::vector<std::int64_t> out;
    for (const auto& thump : thumps)
        out.push_back(thump.id);
    return out;
}

} // namespace

TEST_P(StoreTest, HandsEachThumpOnceToEachOtherDeviceInRisingOrder) {
    auto store = open();
    store->sendThump("ABCDEF", "alice", "Alice's laptop", "tap");
    store->sendThump("ABCDEF", "alice", "Alice's laptop", "heartbeat");
    store->sendThump("ABCDEF", "bob", "Bob", "double");
    store->sendThump("OTHERCODE", "zed", "Zed", "tap");

    // Carol has sent nothing in this code, so all three of its thumps are due to her, while the
    // one under OTHERCODE must stay out.
    const auto carol = store->takeThumps("ABCDEF", "carol");
    ASSERT_EQ(carol.size(), 3u);
    EXPECT_EQ(patterns(carol), (std::vector<std::string>{"tap", "heartbeat", "double"}));
    EXPECT_EQ(carol[0].fromName, "Alice's laptop");
    EXPECT_EQ(carol[2].fromName, "Bob");
    EXPECT_LT(carol[0].id, carol[1].id);
    EXPECT_LT(carol[1].id, carol[2].id);
    EXPECT_TRUE(store->takeThumps("ABCDEF", "carol").empty());

    // Alice's two thumps are her own and are left out. Carol's takes have used up nothing of
    // Alice's or Bob's, since delivery is marked for each device.
    EXPECT_EQ(patterns(store->takeThumps("ABCDEF", "alice")), (std::vector<std::string>{"double"}));
    EXPECT_EQ(patterns(store->takeThumps("ABCDEF", "bob")),
              (std::vector<std::string>{"tap", "heartbeat"}));
    store->sendThump("ABCDEF", "alice", "Alice's laptop", "tap");
    const auto later = store->takeThumps("ABCDEF", "carol");
    ASSERT_EQ(later.size(), 1u);
    // A new thump must get a higher id than what was already handed over, even though nothing is
    // pending for Carol any more.
    EXPECT_GT(later[0].id, carol[2].id);
}

// Takes start after the last thump handed over: one device in several codes, its own thumps
// in between and a trim that removes what it was last handed must not hide a pending thump.
TEST_P(StoreTest, LaterTakesFindEveryNewThumpAcrossCodes) {
    MailboxLimits limits;
    limits.maxThumpsPerCode = 4;
    auto store = open(limits);
    store->sendThump("FIRSTCODE", "alice", "A", "f1");
    store->sendThump("SECONDCODE", "zed", "Z", "s1");
    // Taken first on purpose: s1 is newer than f1, so a mark kept for the device alone, not for
    // device and code, could make the next take from FIRSTCODE skip f1.
    EXPECT_EQ(patterns(store->takeThumps("SECONDCODE", "bob")), (std::vector<std::string>{"s1"}));
    store->sendThump("FIRSTCODE", "bob", "B", "mine");
    store->sendThump("FIRSTCODE", "alice", "A", "f2");
    EXPECT_EQ(patterns(store->takeThumps("FIRSTCODE", "bob")),
              (std::vector<std::string>{"f1", "f2"}));
    store->sendThump("SECONDCODE", "zed", "Z", "s2");
    // With f1, mine and f2 the code has now been sent seven thumps. The cap of 4 leaves f3 to f6,
    // so f2, the last one handed to Bob, is gone, and the take must still find its place.
    for (int i = 3; i <= 6; ++i)
        store->sendThump("FIRSTCODE", "alice", "A", "f" + std::to_string(i));
    EXPECT_EQ(patterns(store->takeThumps("FIRSTCODE", "bob")),
              (std::vector<std::string>{"f3", "f4", "f5", "f6"}));
    EXPECT_EQ(patterns(store->takeThumps("SECONDCODE", "bob")), (std::vector<std::string>{"s2"}));
    EXPECT_TRUE(store->takeThumps("FIRSTCODE", "bob").empty());
    // Carol has taken nothing yet and still gets no more than the four that the trim left.
    EXPECT_EQ(store->takeThumps("FIRSTCODE", "carol").size(), 4u);
}

TEST_P(StoreTest, ConcurrentTakersGetEachThumpExactlyOnce) {
    {
        // This store is closed at the end of the block, before the takers open theirs.
        auto store = open();
        for (int i = 0; i < 40; ++i)
            store->sendThump("RACECODE", "sender", "S", "p" + std::to_string(i));
    }
    // Each thread fills a vector of its own, so they need no lock between them. The outer vector
    // must keep its size while they run, because they hold references to its elements.
    std::vector<std::vector<StoredThump>> taken(6);
    std::vector<std::thread> takers;
    for (auto& mine : taken)
        takers.emplace_back([&, &mine = mine] {
            // Each taker opens a store for itself, so the contest is settled in the database and
            // not by a lock inside one store object.
            auto store = open();
            for (int round = 0; round < 5; ++round)
                for (auto& thump : store->takeThumps("RACECODE", "receiver"))
                    mine.push_back(std::move(thump));
        });
    for (auto& taker : takers)
        taker.join();
    // The multiset keeps repeats, so the two sizes check different things. One thump lost and
    // another handed out twice would still give 40 here but only 39 in the set; one handed out
    // twice with none lost would give 41 and 40.
    std::multiset<std::int64_t> ids;
    for (const auto& mine : taken)
        for (const auto& thump : mine)
            ids.insert(thump.id);
    EXPECT_EQ(ids.size(), 40u);
    EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), 40u);
}

TEST_P(StoreTest, PeekedThumpsComeBackUntilAcknowledged) {
    auto store = open();
    store->sendThump("ABCDEF", "alice", "Alice", "one");
    store->sendThump("ABCDEF", "alice", "Alice", "two");
    store->sendThump("ABCDEF", "bob", "Bob", "three");
    store->sendThump("OTHERCODE", "zed", "Zed", "elsewhere");
    const auto peeked = store->peekThumps("ABCDEF", "carol");
    EXPECT_EQ(patterns(peeked), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(peeked[0].fromName, "Alice");
    EXPECT_EQ(store->peekThumps("ABCDEF", "carol"), peeked); // a lost answer loses nothing

    // The next acknowledgement mixes this foreign id with two of ABCDEF's own. The two must be
    // marked and the foreign one passed over, without the whole call failing.
    const auto elsewhere = store->peekThumps("OTHERCODE", "carol");
    // Only the code's thumps count: the id of another code's thump marks nothing there.
    store->ackThumps("ABCDEF", "carol", {peeked[0].id, peeked[1].id, elsewhere.at(0).id});
    EXPECT_EQ(patterns(store->peekThumps("ABCDEF", "carol")), (std::vector<std::string>{"three"}));
    EXPECT_EQ(store->peekThumps("OTHERCODE", "carol"), elsewhere);
    store->ackThumps("ABCDEF", "carol", ids(peeked)); // again, with what was already marked
    store->ackThumps("ABCDEF", "carol", ids(peeked));
    EXPECT_TRUE(store->peekThumps("ABCDEF", "carol").empty());
    // Peeking and taking share the same marks: what was acknowledged is not handed out by a take
    // either.
    EXPECT_TRUE(store->takeThumps("ABCDEF", "carol").empty());

    // Acknowledging my own thump does not hide it from others, nor touch other devices.
    EXPECT_EQ(patterns(store->peekThumps("ABCDEF", "alice")), (std::vector<std::string>{"three"}));
    // The list also holds one and two, which Alice sent herself. Bob's peek below must still show
    // both, so the call may mark them for Alice at most.
    store->ackThumps("ABCDEF", "alice", ids(peeked));
    EXPECT_TRUE(store->peekThumps("ABCDEF", "alice").empty());
    EXPECT_EQ(store->peekThumps("ABCDEF", "bob").size(), 2u);
    EXPECT_EQ(patterns(store->takeThumps("ABCDEF", "bob")),
              (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(store->peekThumps("ABCDEF", "bob").empty());
}

// A client names a thump with an id of its own and sends it again when the answer was lost.
TEST_P(StoreTest, AThumpSentAgainUnderItsIdIsStoredOnce) {
    auto store = open();
    // A repeat is known by code, sender and id together. The second line has all three in common
    // with the first and is refused; a different sender or code makes the same id a new thump.
    EXPECT_TRUE(store->sendThump("IDSCODE", "alice", "A", "tap", "t-1").stored);
    EXPECT_FALSE(store->sendThump("IDSCODE", "alice", "A", "tap", "t-1").stored);
    EXPECT_TRUE(store->sendThump("IDSCODE", "bob", "B", "tap", "t-1").stored)
        << "another sender's id";
    EXPECT_TRUE(store->sendThump("OTHERCODE", "alice", "A", "tap", "t-1").stored) << "another code";
    EXPECT_TRUE(store->sendThump("IDSCODE", "alice", "A", "tap").stored)
        << "without an id, as before";
    EXPECT_TRUE(store->sendThump("IDSCODE", "alice", "A", "tap").stored);
    // Four are left for this code: t-1 from Alice, t-1 from Bob and the two sent without an id.
    // Equal thumps without an id are not merged.
    EXPECT_EQ(store->peekThumps("IDSCODE", "carol").size(), 4u);
}

// Whatever was acknowledged after it, an unacknowledged thump comes back.
TEST_P(StoreTest, APeekHandsOutEveryUnacknowledgedThumpWhateverCameAfter) {
    auto store = open();
    for (const char* pattern : {"one", "two", "three", "four"})
        store->sendThump("GAPCODE", "alice", "Alice", pattern);
    const auto peeked = store->peekThumps("GAPCODE", "bob");
    ASSERT_EQ(peeked.size(), 4u);
    // Marks two and four, leaving gaps. A store that remembered only the highest acknowledged id
    // would take one and three for delivered as well.
    store->ackThumps("GAPCODE", "bob", {peeked[1].id, peeked[3].id});
    EXPECT_EQ(patterns(store->peekThumps("GAPCODE", "bob")),
              (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(patterns(store->takeThumps("GAPCODE", "bob")),
              (std::vector<std::string>{"one", "three"}));
    EXPECT_TRUE(store->peekThumps("GAPCODE", "bob").empty());
}

TEST_P(StoreTest, ASenderLearnsWhichOfItsThumpsWereDeliveredAndFelt) {
    auto store = open();
    for (const char* pattern : {"one", "two", "three"})
        store->sendThump("ABCDEF", "alice", "Alice", pattern);
    store->sendThump("ABCDEF", "bob", "Bob", "from bob");
    store->sendThump("OTHERCODE", "alice", "Alice", "elsewhere");
    // Receipts are for the sender's own thumps in one code, so neither Bob's thump nor the one
    // under OTHERCODE is among the three.
    const auto mine = store->thumpReceipts("ABCDEF", "alice");
    ASSERT_EQ(mine.size(), 3u);
    // The ids are not known beforehand, so each receipt is compared with one built from its own
    // id; what this really checks is not delivered and no time felt.
    for (const ThumpReceipt& receipt : mine)
        EXPECT_EQ(receipt, (ThumpReceipt{receipt.id, false, ""}));

    const auto peeked = store->peekThumps("ABCDEF", "bob");
    ASSERT_EQ(peeked.size(), 3u);
    store->ackThumps("ABCDEF", "bob", {peeked[0].id, peeked[1].id});
    // Bob's own thump, another code's and an unknown id are passed over.
    const auto own = store->peekThumps("ABCDEF", "alice");
    const auto elsewhere = store->peekThumps("OTHERCODE", "bob");
    // Only the first id may take effect. The rest of the list must neither raise an error nor
    // leave a time on a thump, which the receipts below confirm.
    store->feltThumps("ABCDEF", "bob", {peeked[0].id, own.at(0).id, elsewhere.at(0).id, 999999});
    const auto afterFelt = store->thumpReceipts("ABCDEF", "alice");
    ASSERT_EQ(afterFelt.size(), 3u);
    EXPECT_TRUE(afterFelt[0].delivered);
    EXPECT_TRUE(afterFelt[1].delivered);
    EXPECT_FALSE(afterFelt[2].delivered);
    // The sample has 20 characters, which pins the form to whole seconds in UTC: a fraction or an
    // offset such as +00:00 would change the length.
    EXPECT_EQ(afterFelt[0].feltAt.size(), std::string("2026-12-19T10:42:00Z").size())
        << afterFelt[0].feltAt;
    EXPECT_EQ(afterFelt[0].feltAt.back(), 'Z');
    // Delivered but not felt: acknowledging a thump does not by itself set the time.
    EXPECT_EQ(afterFelt[1].feltAt, "");
    EXPECT_EQ(store->thumpReceipts("ABCDEF", "bob").at(0).feltAt, "") << "Alice felt nothing";
    EXPECT_TRUE(store->thumpReceipts("OTHERCODE", "alice").at(0).feltAt.empty());

    // The first time felt stays; a repeat changes nothing.
    store->feltThumps("ABCDEF", "bob", {peeked[0].id});
    // The comparison covers feltAt too, so a repeat that wrote a newer time would show once the
    // second has changed.
    EXPECT_EQ(store->thumpReceipts("ABCDEF", "alice"), afterFelt);
    EXPECT_TRUE(store->thumpReceipts("ABCDEF", "nobody").empty());
}

TEST_P(StoreTest, ReceiptsTellOfTheNewestThumpsOnly) {
    auto store = open();
    // Two more than an answer holds, so that the oldest two, p0 and p1, must be missing.
    const int sent = thrumlet::maximumReceiptsPerAnswer + 2;
    // One batch means one commit for the whole lot instead of one for each thump.
    EXPECT_TRUE(store->runBatch([&] {
        for (int i = 0; i < sent; ++i)
            store->sendThump("MANYCODE", "a", "A", "p" + std::to_string(i));
    }));
    const auto receipts = store->thumpReceipts("MANYCODE", "a");
    ASSERT_EQ(receipts.size(), static_cast<std::size_t>(thrumlet::maximumReceiptsPerAnswer));
    // The peek is used as the full list, and the checks on it hold only while everything sent fits
    // into one peek. maximumReceiptsPerAnswer + 2 must therefore not exceed maximumThumpsPerPeek.
    const auto all = store->peekThumps("MANYCODE", "b");
    // The receipts come in rising order like the peek, so the first one matches index 2, right
    // after the two that were left out.
    EXPECT_EQ(receipts.front().id, all.at(2).id);
    EXPECT_EQ(receipts.back().id, all.back().id);
}

TEST_P(StoreTest, APeekHandsOverTheOldestPendingInBoundedBatches) {
    MailboxLimits limits;
    // Raised well above what is sent; otherwise the cap of the code, not the bound of the peek,
    // could be what limits the first answer.
    limits.maxThumpsPerCode = 2 * thrumlet::maximumThumpsPerPeek;
    auto store = open(limits);
    const int sent = static_cast<int>(thrumlet::maximumThumpsPerPeek) + 3;
    EXPECT_TRUE(store->runBatch([&] {
        for (int i = 0; i < sent; ++i)
            store->sendThump("MANYCODE", "a", "A", "p" + std::to_string(i));
    }));
    const auto first = store->peekThumps("MANYCODE", "b");
    ASSERT_EQ(first.size(), static_cast<std::size_t>(thrumlet::maximumThumpsPerPeek));
    EXPECT_EQ(first.front().pattern, "p0");
    store->ackThumps("MANYCODE", "b", ids(first));
    // With a bound of 500 there are 503 thumps: the first peek gives p0 to p499, and once those
    // are acknowledged the last three follow. The names are written out, so a change of
    // maximumThumpsPerPeek needs a change here.
    EXPECT_EQ(patterns(store->peekThumps("MANYCODE", "b")),
              (std::vector<std::string>{"p500", "p501", "p502"}));
}

TEST_P(StoreTest, KeepsOnlyTheNewestThumpsOfACode) {
    MailboxLimits limits;
    limits.maxThumpsPerCode = 3;
    auto store = open(limits);
    for (int i = 1; i <= 5; ++i)
        store->sendThump("CAPPED", "a", "A", "p" + std::to_string(i));
    store->sendThump("UNCAPPED", "a", "A", "other");
    // Five sent under a cap of 3 leave p3, p4 and p5: the oldest go, not the newcomers. The cap
    // counts each code by itself, so the single thump of UNCAPPED stays.
    EXPECT_EQ(patterns(store->takeThumps("CAPPED", "b")),
              (std::vector<std::string>{"p3", "p4", "p5"}));
    EXPECT_EQ(store->takeThumps("UNCAPPED", "b").size(), 1u);
}

TEST_P(StoreTest, ExpiredThumpsAreNeitherHandedOutNorKept) {
    MailboxLimits limits;
    // With no retention at all, a thump is expired as soon as it is stored, and the test needs no
    // waiting.
    limits.retention = std::chrono::seconds(0);
    auto store = open(limits);
    store->sendThump("EXPIRING", "a", "A", "tap");
    EXPECT_TRUE(store->takeThumps("EXPIRING", "b").empty());
    store->removeExpired();
    // This store has the default retention and would hand the thump out if its row were still
    // there. That tells a row really removed from one that is only held back by the first store's
    // limit.
    auto keeping = open();
    EXPECT_TRUE(keeping->takeThumps("EXPIRING", "c").empty());
}

TEST_P(StoreTest, ThumpsSurviveClosingTheStore) {
    // The store is a temporary and is destroyed at the end of this statement, so the take below
    // works on what was written to the database and not on anything held in memory.
    open()->sendThump("DURABLE", "a", "A", "heartbeat");
    EXPECT_EQ(patterns(open()->takeThumps("DURABLE", "b")),
              (std::vector<std::string>{"heartbeat"}));
}

TEST_P(StoreTest, TextStaysText) {
    auto store = open();
    // The code, sender and name hold quotes, a comment sign, a backslash and a character of four
    // UTF-8 bytes. They must be bound as values: pasted into the SQL they would end the string,
    // and escaped badly they would come back changed.
    const std::string code = "AB'); DROP TABLE thumps; --";
    const std::string name = "Robert\"); \\ \U0001F493";
    store->sendThump(code, "x'y", name, "r:00a");
    const auto taken = store->takeThumps(code, "z");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].fromName, name);
    EXPECT_EQ(taken[0].pattern, "r:00a");
}

TEST_P(StoreTest, PushEndpointsOfOtherDevices) {
    auto store = open();
    EXPECT_FALSE(store->hasPush("PUSHCODE", "desk"));
    store->registerPush("PUSHCODE", "phone", {"https://push.example.org/a"});
    // hasPush asks about the other devices of the code. That is why the desk, which never
    // registered, gets true, and the phone, which is the only one registered, gets false.
    EXPECT_TRUE(store->hasPush("PUSHCODE", "desk"));
    EXPECT_FALSE(store->hasPush("PUSHCODE", "phone"));
    EXPECT_FALSE(store->hasPush("OTHERCODE", "desk"));
    // Registering again replaces the endpoint of the device; a second row would show up as a
    // second target below.
    store->registerPush("PUSHCODE", "phone", {"https://push.example.org/b"});
    EXPECT_EQ(endpointsOf(store->pushTargets("PUSHCODE", "desk")),
              (std::vector<std::string>{"https://push.example.org/b"}));
    EXPECT_TRUE(endpointsOf(store->pushTargets("PUSHCODE", "phone")).empty());
    store->unregisterPush("PUSHCODE", "phone");
    EXPECT_FALSE(store->hasPush("PUSHCODE", "desk"));
}

TEST_P(StoreTest, WebPushSubscriptionsKeepTheirKeysAndGoOnlyWithTheirOwnEndpoint) {
    auto store = open();
    const PushSubscription first{"https://push.example.org/first", std::string(87, 'B'),
                                 std::string(22, 'a')};
    const PushSubscription second{"https://push.example.org/second", std::string(87, 'C'),
                                  std::string(22, 'b')};
    store->registerPush("WEBPUSH", "phone", first);
    // A target names the device by its key, not by the id it registered with, and removeGonePush
    // expects that same key.
    ASSERT_EQ(store->pushTargets("WEBPUSH", "desk"),
              (std::vector<PushTarget>{{deviceKey("phone"), first}}));
    // The phone subscribed anew before the push service called the first one gone.
    store->registerPush("WEBPUSH", "phone", second);
    // Both the device and the endpoint must match. The row now holds the second endpoint, so this
    // late report about the first one removes nothing.
    store->removeGonePush("WEBPUSH", deviceKey("phone"), first.endpoint);
    EXPECT_EQ(store->pushTargets("WEBPUSH", "desk"),
              (std::vector<PushTarget>{{deviceKey("phone"), second}}));
    // Device and endpoint are right here but the code is not, so the subscription must stay.
    store->removeGonePush("OTHERCODE", deviceKey("phone"), second.endpoint);
    EXPECT_TRUE(store->hasPush("WEBPUSH", "desk"));
    store->removeGonePush("WEBPUSH", deviceKey("phone"), second.endpoint);
    EXPECT_FALSE(store->hasPush("WEBPUSH", "desk"));
    // Registering without keys makes it a webhook again.
    store->registerPush("WEBPUSH", "phone", second);
    // The new registration brings no keys, and the old ones have to be cleared with it, because
    // the comparison below covers the whole subscription.
    store->registerPush("WEBPUSH", "phone", {"https://push.example.org/hook"});
    EXPECT_EQ(store->pushTargets("WEBPUSH", "desk"),
              (std::vector<PushTarget>{{deviceKey("phone"), {"https://push.example.org/hook"}}}));
}

TEST_P(StoreTest, StoresDeviceKeysAndUpgradesRowsThatHeldPrivateIds) {
    // The created_ms of 9e12 lies far in the future, so age does not remove these rows when the
    // store opens. The delivery row says that Carol already has thump 1, and this must still hold
    // once the ids have become keys.
    writeAsEarlierVersion(
        "INSERT INTO thumps VALUES (1, 'UPGRADE', 'alice', 'Alice', 'tap', 9e12),"
        " (2, 'UPGRADE', 'bob', 'Bob', 'double', 9e12);"
        "INSERT INTO deliveries VALUES (1, 'carol');"
        "INSERT INTO push_endpoints VALUES ('UPGRADE', 'phone', 'https://push.example.org/a')",
        "insert into public.thumps (id, code, sender, from_name, pattern) overriding system value"
        " values (1, 'UPGRADE', 'alice', 'Alice', 'tap'), (2, 'UPGRADE', 'bob', 'Bob', 'double');"
        "insert into public.thump_deliveries values (1, 'carol');"
        "insert into public.push_endpoints (code, device, endpoint)"
        " values ('UPGRADE', 'phone', 'https://push.example.org/a')");
    // Opened twice: the second start must not hash the keys again.
    for (int start = 0; start < 2; ++start) {
        auto store = open();
        EXPECT_TRUE(endpointsOf(store->pushTargets("UPGRADE", "phone")).empty()) << start;
        // An endpoint from before subscriptions had keys stays a plain webhook.
        EXPECT_EQ(store->pushTargets("UPGRADE", "desk"),
                  (std::vector<PushTarget>{{deviceKey("phone"), {"https://push.example.org/a"}}}))
            << start;
        EXPECT_TRUE(store->hasPush("UPGRADE", "desk")) << start;
        EXPECT_FALSE(store->hasPush("UPGRADE", "phone")) << start;
        // The takes use thumps up, so the two starts expect different things. At first Carol gets
        // only thump 2, as 1 was delivered before the upgrade, and Alice gets only 2, as 1 is her
        // own. If the second start hashed the keys again, Carol would look like a new device and
        // get them once more.
        if (start == 0) {
            EXPECT_EQ(patterns(store->takeThumps("UPGRADE", "carol")),
                      (std::vector<std::string>{"double"}));
            EXPECT_EQ(patterns(store->takeThumps("UPGRADE", "alice")),
                      (std::vector<std::string>{"double"}));
        } else {
            EXPECT_TRUE(store->takeThumps("UPGRADE", "carol").empty());
        }
    }
    // Each call opens a store of its own, so the removal is looked up by a store that did not make
    // it.
    open()->unregisterPush("UPGRADE", "phone");
    EXPECT_FALSE(open()->hasPush("UPGRADE", "desk"));
}

// What presence shows of a device is its key; the key must not act for the device.
TEST_P(StoreTest, ADevicesKeyCannotTakeRegisterOrUnregisterForIt) {
    auto store = open();
    const std::string key = deviceKey("carol");
    store->sendThump("KEYCODE", "alice", "Alice", "tap");
    store->registerPush("KEYCODE", "carol", {"https://push.example.org/carol"});
    // The store derives a key from whatever it is given as the device, so Carol's key counts as
    // just another device. It gets the thump, but the mark is made for that other device.
    EXPECT_EQ(patterns(store->takeThumps("KEYCODE", key)), (std::vector<std::string>{"tap"}));
    store->registerPush("KEYCODE", key, {"https://push.example.org/intruder"});
    // For the same reason the last two calls add and remove an endpoint of that other device.
    // Carol's own thump and endpoint are untouched, as the checks below show.
    store->unregisterPush("KEYCODE", key);
    EXPECT_EQ(patterns(store->takeThumps("KEYCODE", "carol")), (std::vector<std::string>{"tap"}));
    EXPECT_EQ(endpointsOf(store->pushTargets("KEYCODE", "alice")),
              (std::vector<std::string>{"https://push.example.org/carol"}));
}

TEST_P(StoreTest, PushEndpointsPerCodeAreCappedAndTheNewestRegistrationsWin) {
    auto store = open();
    const auto url = [](const std::string& path) { return "https://push.example.org/" + path; };
    // The key of phone-232 sorts after every crowd key, so an order by device leaves it out.
    for (int crowd = 0; crowd < 20; ++crowd)
        store->registerPush("CROWDED", "crowd-" + std::to_string(crowd),
                            {url("c" + std::to_string(crowd))});
    store->registerPush("CROWDED", "phone-232", {url("phone")});
    store->registerPush("QUIETCODE", "phone-232", {url("quiet")});
    // Counted in the table itself, because a store could cap only what pushTargets returns and let
    // the rows grow.
    EXPECT_EQ(storedEndpointRows("CROWDED"), "8");
    // The same device is registered under both codes; the crowding of one must not cost it its
    // place in the other.
    EXPECT_EQ(storedEndpointRows("QUIETCODE"), "1");
    const auto endpoints = endpointsOf(store->pushTargets("CROWDED", "desk"));
    ASSERT_EQ(endpoints.size(), 8u);
    EXPECT_EQ(endpoints.front(), url("phone"));
    // The targets come newest first. Of 21 registrations 8 are kept: the phone and the last seven
    // of the crowd, c19 down to c13.
    EXPECT_EQ(endpoints.back(), url("c13"));

    // An evicted device that registers again is back; one that is kept only moves up.
    store->registerPush("CROWDED", "crowd-0", {url("c0-again")});
    store->registerPush("CROWDED", "phone-232", {url("phone-again")});
    EXPECT_EQ(storedEndpointRows("CROWDED"), "8");
    EXPECT_EQ(endpointsOf(store->pushTargets("CROWDED", "desk")),
              (std::vector<std::string>{url("phone-again"), url("c0-again"), url("c19"), url("c18"),
                                        url("c17"), url("c16"), url("c15"), url("c14")}));
}

// The parameter doubles as the suffix of the test name, where gtest accepts only letters, digits
// and underscores. The fixture compares it with postgresql and treats any other value as SQLite.
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             return param.param;
                         });

// The database may end a session (a restart, an idle timeout, a pooler): the next calls open a
// new one and prepare their statements on it again.
TEST(PostgresStore, ASessionTheDatabaseEndedIsOpenedAgainWithItsCalls) {
    PostgresDatabase database;
    if (database.url().empty()) {
        if (servicesRequired())
            FAIL() << "THRUMLET_TEST_PG_URL is not set";
        GTEST_SKIP() << "no PostgreSQL configured (THRUMLET_TEST_PG_URL)";
    }
    const auto store = openPostgresStore(database.url(), {});
    store->sendThump("QWERTY", "a", "A", "one");
    // Called before the session ends and again after it, so that a second kind of call also has to
    // work on the new session.
    EXPECT_FALSE(store->hasPush("QWERTY", "b"));
    // Ends all other sessions on this database, the store's among them, and spares the one that
    // runs the statement.
    database.execute("select pg_catalog.pg_terminate_backend(pid) from pg_catalog.pg_stat_activity"
                     " where datname = current_database() and pid <> pg_catalog.pg_backend_pid()");
    try {
        store->sendThump("QWERTY", "a", "A", "two");
    } catch (const StoreError&) { // the first call may be the one that finds the session gone
        // Sent once more and without a catch: a second failure fails the test. The take below
        // expects two exactly once, so the attempt that threw must not have stored it.
        store->sendThump("QWERTY", "a", "A", "two");
    }
    EXPECT_EQ(patterns(store->takeThumps("QWERTY", "b")), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(store->hasPush("QWERTY", "b"));
}

TEST(PostgresMigration, ClosesTablesAndOpensFunctionsToSupabaseRoles) {
    PostgresDatabase database;
    if (database.url().empty()) {
        if (servicesRequired())
            FAIL() << "THRUMLET_TEST_PG_URL is not set";
        GTEST_SKIP() << "no PostgreSQL configured (THRUMLET_TEST_PG_URL)";
    }
    // Roles belong to the whole PostgreSQL server and not to one database, so an earlier run may
    // have left them behind, and CREATE ROLE has no form that tolerates this. They have to exist
    // before the store opens, so that its migrations can name them.
    for (const char* role : {"anon", "authenticated"})
        database.execute(std::string("do $$ begin if not exists (select from pg_roles where "
                                     "rolname = '") +
                         role + "') then create role " + role + " nologin; end if; end $$");
    openPostgresStore(database.url(), {});
    openPostgresStore(database.url(), {}); // a second start finds it applied
    for (const char* role : {"anon", "authenticated"}) {
        const std::string r = role;
        // The values come back as PostgreSQL's text, where a boolean reads t or f.
        EXPECT_EQ(
            database.scalar("select has_table_privilege('" + r + "', 'public.thumps', 'select')"),
            "f");
        EXPECT_EQ(database.scalar("select has_function_privilege('" + r +
                                  "', 'public.take_thumps(text, text)', 'execute')"),
                  "t");
        for (const char* internal : {"thrumlet.purge_expired()", "thrumlet.device_key(text)"})
            EXPECT_EQ(database.scalar("select has_function_privilege('" + r + "', '" + internal +
                                      "', 'execute')"),
                      "f");
        for (const char* function :
             {"public.peek_thumps(text, text)", "public.ack_thumps(text, text, bigint[])",
              "public.felt_thumps(text, text, bigint[])", "public.thump_receipts(text, text)"})
            EXPECT_EQ(database.scalar("select has_function_privilege('" + r + "', '" + function +
                                      "', 'execute')"),
                      "t")
                << function;
    }
    // Row level security without any policy, as the next check asks for, shows no rows to a role
    // that neither owns the table nor bypasses the rule.
    EXPECT_EQ(database.scalar(
                  "select relrowsecurity from pg_class where oid = 'public.thumps'::regclass"),
              "t");
    EXPECT_EQ(database.scalar("select count(*) from pg_policies where schemaname = 'public'"), "0");
    // v stands for volatile: a take marks what it hands out, and PostgreSQL lets only volatile
    // functions change data.
    EXPECT_EQ(database.scalar("select provolatile from pg_proc where proname = 'take_thumps'"),
              "v");
    // The function runs with the rights of its owner, so a role can send through it without having
    // rights on the table.
    EXPECT_EQ(database.scalar("select prosecdef from pg_proc where proname = 'send_thump'"), "t");
    // The SQL and the C++ must derive the same key, or one device would count as two. The last
    // letter takes two bytes in UTF-8, so this also checks that both work on the same bytes.
    EXPECT_EQ(database.scalar("select thrumlet.device_key('Zo\u00eb')"), deviceKey("Zo\u00eb"));
}

// PostgREST finds a function by its name and parameter names: each call the server answers
// is a function of the SQL with the same parameters, and both refuse the same bad input.
TEST(PostgresMigration, DefinesEachCallTheServerAnswersAndRefusesAlike) {
    PostgresDatabase database;
    if (database.url().empty()) {
        if (servicesRequired())
            FAIL() << "THRUMLET_TEST_PG_URL is not set";
        GTEST_SKIP() << "no PostgreSQL configured (THRUMLET_TEST_PG_URL)";
    }
    openPostgresStore(database.url(), {});
    // The names are joined here in the order rpcSignatures() gives them, while the SQL sorts its
    // own, so the signatures must list their parameters in sorted order. The slice up to pronargs
    // cuts off the output columns, which PostgreSQL keeps in the same array of names.
    for (const auto& [name, parameters] : rpcSignatures()) {
        std::string expected;
        for (const std::string& parameter : parameters)
            expected += (expected.empty() ? "" : ",") + parameter;
        // One of its overloads (send_thump keeps its older form beside the newer one).
        EXPECT_EQ(database.scalar("select count(*) from pg_proc p"
                                  " where p.pronamespace = 'public'::regnamespace"
                                  " and p.proname = '" +
                                  name +
                                  "' and (select string_agg(a, ',' order by a)"
                                  " from unnest(p.proargnames[1:p.pronargs]) a) = '" +
                                  expected + "'"),
                  "1")
            << name << " (" << expected << ")";
    }
    // Each call must raise 22023, as the server's 400 answers say.
    const std::string tooMany = "array_fill(1::bigint, array[501])";
    // Each call has one bad argument: too many ids, a code of five letters, an empty device. The
    // block swallows sqlstate 22023 alone. If the call is accepted, the exception raised after it
    // has another state, gets out of the block and makes execute throw.
    for (const std::string& call : {"public.felt_thumps('ABCDEF', 'd', " + tooMany + ")",
                                    std::string("public.felt_thumps('ABCDE', 'd', '{}')"),
                                    std::string("public.thump_receipts('ABCDEF', '')")})
        EXPECT_NO_THROW(database.execute("do $$ begin perform " + call +
                                         "; raise exception 'accepted'; exception when"
                                         " sqlstate '22023' then null; end $$"))
            << call;
}

// A database made before the acknowledging calls existed gets them on the next start.
TEST(PostgresMigration, AddsTheAcknowledgingCallsToAnOlderDatabase) {
    PostgresDatabase database;
    if (database.url().empty()) {
        if (servicesRequired())
            FAIL() << "THRUMLET_TEST_PG_URL is not set";
        GTEST_SKIP() << "no PostgreSQL configured (THRUMLET_TEST_PG_URL)";
    }
    // The store is closed again at the end of this statement and leaves one thump from before the
    // change.
    openPostgresStore(database.url(), {})->sendThump("OLDERDB", "a", "A", "tap");
    // Takes away both functions and the record of the migration, so the next open finds that
    // version not applied and runs it again, on tables that already hold data.
    database.execute("drop function public.peek_thumps(text, text);"
                     " drop function public.ack_thumps(text, text, bigint[]);"
                     " delete from thrumlet.applied_migrations where version = '20261219000000'");
    auto store = openPostgresStore(database.url(), {});
    const auto peeked = store->peekThumps("OLDERDB", "b");
    ASSERT_EQ(peeked.size(), 1u);
    store->ackThumps("OLDERDB", "b", {peeked[0].id});
    EXPECT_TRUE(store->peekThumps("OLDERDB", "b").empty());
    // s stands for stable: a peek changes nothing in the database, unlike the take, which is
    // checked as volatile above.
    EXPECT_EQ(database.scalar("select provolatile from pg_proc where proname = 'peek_thumps'"),
              "s");
}

TEST_P(StoreTest, ABatchCommitsItsCallsTogether) {
    auto store = open();
    const bool committed = store->runBatch([&] {
        store->sendThump("BATCHED", "a", "A", "one");
        store->sendThump("BATCHED", "a", "A", "two");
        // Inside the batch the take already sees the two thumps, although nothing has been
        // committed yet.
        EXPECT_EQ(patterns(store->takeThumps("BATCHED", "b")),
                  (std::vector<std::string>{"one", "two"}));
    });
    EXPECT_TRUE(committed);
    // A second store sees only what was committed. The batch must have brought over both the
    // thumps and Bob's marks: b finds nothing left, while c still gets both.
    auto other = open();
    EXPECT_TRUE(other->takeThumps("BATCHED", "b").empty()); // the marks were committed too
    EXPECT_EQ(other->takeThumps("BATCHED", "c").size(), 2u);
}
