// SPDX-License-Identifier: MIT
#include "base/device_key.h"
#include "store/store.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <unistd.h>
#include <utility>

namespace thrumlet::server {
namespace {

// Keeps the mailbox in one SQLite file: thumps, the devices that received or felt them, and push
// registrations. Opening creates or upgrades the tables, prepares the statements and then, if it
// can, takes over flushing the write-ahead log. A call binds its values to a shared statement
// through a short-lived Use; calls with several steps run in a Transaction, which turns into a
// savepoint while runBatch groups calls. Where flushesApart is true, a commit is on the disk once
// flushCommitted has succeeded. The connection is opened without a mutex, so apart from that flush
// the methods must not run at the same time.
constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS thumps (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT NOT NULL,
    sender TEXT NOT NULL,
    from_name TEXT NOT NULL,
    pattern TEXT NOT NULL,
    created_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS thumps_by_code ON thumps (code, id);
CREATE INDEX IF NOT EXISTS thumps_by_age ON thumps (created_ms);
CREATE TABLE IF NOT EXISTS deliveries (
    thump_id INTEGER NOT NULL REFERENCES thumps (id) ON DELETE CASCADE,
    device TEXT NOT NULL,
    PRIMARY KEY (thump_id, device)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS deliveries_by_device ON deliveries (device, thump_id);
CREATE TABLE IF NOT EXISTS push_endpoints (
    code TEXT NOT NULL,
    device TEXT NOT NULL,
    endpoint TEXT NOT NULL,
    PRIMARY KEY (code, device)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS feelings (
    thump_id INTEGER NOT NULL REFERENCES thumps (id) ON DELETE CASCADE,
    device TEXT NOT NULL,
    felt_ms INTEGER NOT NULL,
    PRIMARY KEY (thump_id, device)) WITHOUT ROWID;
)sql";

// Version 1 stores device keys instead of the private ids that earlier versions kept;
// version 2 numbers push registrations, so the newest of a code are the ones kept; version 3
// keeps the keys of Web Push subscriptions; version 4 the id a client gave a thump, so that
// its retry is stored once.
constexpr int schemaVersion = 4;

// Lets the upgrade's UPDATE statements apply deviceKey() to stored ids. The text is fetched before
// its size, because fetching may convert the value. SQLITE_TRANSIENT makes SQLite copy the result,
// which is a local string here.
void deviceKeyFunction(sqlite3_context* context, int, sqlite3_value** values) {
    const auto* text = sqlite3_value_text(values[0]);
    const std::string key =
        deviceKey(std::string_view(reinterpret_cast<const char*>(text),
                                   static_cast<std::size_t>(sqlite3_value_bytes(values[0]))));
    sqlite3_result_text(context, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// Wall-clock time, because the values are stored and compared again after a restart; a steady
// clock has no meaning across one.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A statement prepared once per connection and reused by every call.
class Statement {
public:
    // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be kept for long. On failure
    // it leaves statement_ null, so there is nothing to finalize when this throws.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) !=
            SQLITE_OK)
            throw StoreError(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // One use: bind, step, read; reset when it goes out of scope, so no statement keeps a
    // read open between calls.
    class Use {
    public:
        explicit Use(Statement& statement) : statement_(statement) {}
        // Clearing drops the pointers to borrowed texts, and a parameter that a later use forgets
        // to bind is then NULL instead of the value from the call before.
        ~Use() {
            sqlite3_reset(statement_.statement_);
            sqlite3_clear_bindings(statement_.statement_);
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

        // SQLITE_STATIC means the text is not copied, so it must stay alive until the statement
        // has run. A temporary made in the same chain, as in unregisterPush, lasts to the end of
        // that chain and is fine. Indexes start at 1.
        Use& bind(int index, const std::string& text) {
            check(sqlite3_bind_text(statement_.statement_, index, text.data(),
                                    static_cast<int>(text.size()), SQLITE_STATIC));
            return *this;
        }
        Use& bindNull(int index) {
            check(sqlite3_bind_null(statement_.statement_, index));
            return *this;
        }
        Use& bind(int index, std::int64_t value) {
            check(sqlite3_bind_int64(statement_.statement_, index, value));
            return *this;
        }
        // True while a row is available.
        bool step() {
            const int result = sqlite3_step(statement_.statement_);
            if (result == SQLITE_ROW)
                return true;
            if (result == SQLITE_DONE)
                return false;
            throw StoreError(std::string("sqlite step: ") + sqlite3_errmsg(statement_.db_));
        }
        void run() {
            while (step()) {
            }
            // Ends the statement now, even if the Use lives on. The destructor resets once more,
            // which does no harm.
            sqlite3_reset(statement_.statement_);
        }
        // Columns count from 0, unlike parameters, and can be read after step() has returned true.
        std::int64_t integer(int column) {
            return sqlite3_column_int64(statement_.statement_, column);
        }
        // The text comes first because reading it may convert the value, and the size has to be
        // that of the converted text. NULL becomes an empty string.
        std::string text(int column) {
            const auto* data = sqlite3_column_text(statement_.statement_, column);
            const int size = sqlite3_column_bytes(statement_.statement_, column);
            return data == nullptr ? std::string()
                                   : std::string(reinterpret_cast<const char*>(data),
                                                 static_cast<std::size_t>(size));
        }

    private:
        void check(int result) {
            if (result != SQLITE_OK)
                throw StoreError(std::string("sqlite bind: ") + sqlite3_errmsg(statement_.db_));
        }
        // Borrowed. Two uses of one statement must not overlap, since they would share its
        // bindings and its position.
        Statement& statement_;
    };

    // Use can be neither copied nor moved; it is built directly in the caller, whose scope or
    // expression decides when the reset happens.
    Use use() { return Use(*this); }
    // Runs a statement without parameters or rows; false when it failed.
    bool tryRun() {
        // The result is kept across the reset, which leaves the connection's error message in
        // place for run() and runBatch to read.
        const int result = sqlite3_step(statement_);
        sqlite3_reset(statement_);
        return result == SQLITE_DONE;
    }
    void run() {
        if (!tryRun())
            throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Every statement the store runs, prepared when the connection opens.
struct Statements {
    // Preparing checks table and column names, so the schema must be fully upgraded first:
    // insertThump, for one, names client_id, which version 4 adds. Its ON CONFLICT DO NOTHING
    // turns a repeated client id into an insert that changes no row, instead of an error.
    explicit Statements(sqlite3* db)
        : begin(db, "BEGIN IMMEDIATE"), commit(db, "COMMIT"), rollback(db, "ROLLBACK"),
          savepoint(db, "SAVEPOINT call"), release(db, "RELEASE call"),
          rollbackToSavepoint(db, "ROLLBACK TO call"),
          insertThump(db,
                      "INSERT INTO thumps (code, sender, from_name, pattern, created_ms, client_id)"
                      " VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT DO NOTHING"),
          // Everything from the cap-th newest thump back goes, found with one index walk.
          trimCode(db, "DELETE FROM thumps WHERE code = ?1 AND id <="
                       " (SELECT id FROM thumps WHERE code = ?1"
                       "  ORDER BY id DESC LIMIT 1 OFFSET ?2)"),
          // Every thump not marked for this device, even below one that is: a client may
          // acknowledge part of an answer, newer ids first. A code keeps a bounded number.
          pendingThumps(db, "SELECT id, pattern, from_name FROM thumps t"
                            " WHERE code = ?1 AND sender <> ?2 AND created_ms > ?3"
                            " AND NOT EXISTS (SELECT 1 FROM deliveries d"
                            "                 WHERE d.thump_id = t.id AND d.device = ?2)"
                            " ORDER BY id LIMIT ?4"),
          markDelivered(db, "INSERT OR IGNORE INTO deliveries (thump_id, device) VALUES (?1, ?2)"),
          acknowledge(db,
                      "INSERT OR IGNORE INTO deliveries (thump_id, device)"
                      " SELECT id, ?2 FROM thumps WHERE id = ?1 AND code = ?3 AND sender <> ?2"),
          felt(db, "INSERT OR IGNORE INTO feelings (thump_id, device, felt_ms)"
                   " SELECT id, ?2, ?4 FROM thumps WHERE id = ?1 AND code = ?3 AND sender <> ?2"),
          receipts(db, "SELECT id, EXISTS (SELECT 1 FROM deliveries d WHERE d.thump_id = mine.id),"
                       " coalesce((SELECT strftime('%Y-%m-%dT%H:%M:%SZ', min(f.felt_ms) / 1000,"
                       "  'unixepoch') FROM feelings f WHERE f.thump_id = mine.id), '')"
                       " FROM (SELECT id FROM thumps WHERE code = ?1 AND sender = ?2"
                       "  AND created_ms > ?3 ORDER BY id DESC LIMIT ?4) mine ORDER BY id"),
          hasPush(db, "SELECT EXISTS (SELECT 1 FROM push_endpoints"
                      " WHERE code = ?1 AND device <> ?2)"),
          // Registering again counts as the newest registration of the code.
          upsertPush(db, "INSERT INTO push_endpoints"
                         " (code, device, endpoint, p256dh, auth, registration)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, (SELECT coalesce(max(registration), 0) + 1"
                         "  FROM push_endpoints WHERE code = ?1))"
                         " ON CONFLICT (code, device) DO UPDATE SET"
                         " endpoint = excluded.endpoint, p256dh = excluded.p256dh,"
                         " auth = excluded.auth, registration = excluded.registration"),
          trimPush(db, "DELETE FROM push_endpoints WHERE code = ?1 AND device NOT IN"
                       " (SELECT device FROM push_endpoints WHERE code = ?1"
                       "  ORDER BY registration DESC LIMIT ?2)"),
          removePush(db, "DELETE FROM push_endpoints WHERE code = ?1 AND device = ?2"),
          pushTargets(db, "SELECT device, endpoint, p256dh, auth FROM push_endpoints"
                          " WHERE code = ?1 AND device <> ?2 ORDER BY registration DESC LIMIT ?3"),
          removeGonePush(db, "DELETE FROM push_endpoints"
                             " WHERE code = ?1 AND device = ?2 AND endpoint = ?3"),
          removeExpired(db, "DELETE FROM thumps WHERE created_ms <= ?1") {}

    // IMMEDIATE takes the write lock at the start, so a transaction that reads before it writes,
    // as takeThumps does, cannot be overtaken by another writer in between.
    Statement begin, commit, rollback, savepoint, release, rollbackToSavepoint;
    // trimCode with a cap of 3 and the ids 10 to 14: skipping the newest three lands on 11, so 10
    // and 11 go and 12, 13 and 14 stay. With three thumps or fewer the subselect is NULL and
    // nothing is deleted.
    Statement insertThump, trimCode, pendingThumps, markDelivered, acknowledge, felt, receipts;
    // upsertPush numbers within a code: after registrations 4 and 7 the next gets 8, whether the
    // device is new or known, and the first of a code gets 1. trimPush then keeps the highest
    // numbers.
    Statement hasPush, upsertPush, trimPush, removePush, pushTargets, removeGonePush;
    Statement removeExpired;
};

class SqliteStore final : public Store {
public:
    SqliteStore(const std::string& path, const MailboxLimits& limits) : limits_(limits) {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open usually still gives a handle, which holds the message and has to be
            // closed. It is null when there was no memory for it, and sqlite3_close accepts that.
            const std::string error = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("cannot open the mailbox database: " + error);
        }
        try {
            // A statement that meets another connection's lock waits up to five seconds before it
            // fails. Set first, so that the setup below waits too.
            sqlite3_busy_timeout(db_, 5000);
            // WAL with full sync: a commit that returned has reached the disk. The calls'
            // commits are flushed apart from the COMMIT once this is set up.
            execute("PRAGMA journal_mode=WAL");
            execute("PRAGMA synchronous=FULL");
            // A setting of the connection, not of the file. Without it the cascades do not run,
            // and trimming or expiring thumps would leave their rows behind in deliveries and
            // feelings.
            execute("PRAGMA foreign_keys=ON");
            execute(schema);
            // Must come before the statements are prepared, as they name columns that the upgrade
            // adds.
            upgradeSchema();
            statements_ = std::make_unique<Statements>(db_);
            openLogForFlushing(path);
        } catch (...) {
            // The destructor does not run when a constructor throws, so what was opened is given
            // back here, in the destructor's order.
            statements_.reset();
            sqlite3_close(db_);
            if (walFd_ >= 0)
                ::close(walFd_);
            throw;
        }
    }
    ~SqliteStore() override {
        // Statements first: sqlite3_close refuses to close a connection that still has prepared
        // statements.
        statements_.reset();
        sqlite3_close(db_);
        if (walFd_ >= 0)
            ::close(walFd_);
    }
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    SentThump sendThump(const std::string& code, const std::string& sender, const std::string& from,
                        const std::string& pattern, const std::string& thumpId) override {
        const std::string senderKey = deviceKey(sender);
        Transaction transaction(*this);
        const std::int64_t now = nowMs();
        {
            // The inner scope ends this use, and with it the borrowed bindings, before the
            // transaction goes on.
            auto insert = statements_->insertThump.use();
            insert.bind(1, code).bind(2, senderKey).bind(3, from).bind(4, pattern).bind(5, now);
            // The unique index covers non-null client ids, so thumps stored with NULL are not
            // taken for repeats of each other.
            if (thumpId.empty())
                insert.bindNull(6);
            else
                insert.bind(6, thumpId);
            insert.run();
        }
        // No change means that this sender already stored a thump with this id under the code, so
        // the retry is answered with false. The count has to be read before the trim, which
        // replaces it.
        if (sqlite3_changes(db_) == 0) {
            transaction.commit();
            return {false};
        }
        const std::int64_t id = sqlite3_last_insert_rowid(db_);
        // The newest stay, so the trim never takes the one just stored.
        statements_->trimCode.use().bind(1, code).bind(2, limits_.maxThumpsPerCode).run();
        transaction.commit();
        return {true, id};
    }

    std::vector<StoredThump> takeThumps(const std::string& code, const std::string& me) override {
        const std::string meKey = deviceKey(me);
        Transaction transaction(*this);
        // A negative LIMIT means no limit in SQLite. Reading and marking share one write
        // transaction, so two servers on the same file cannot both hand a thump to the same
        // device.
        const std::vector<StoredThump> thumps = pending(code, meKey, -1);
        for (const StoredThump& thump : thumps)
            statements_->markDelivered.use().bind(1, thump.id).bind(2, meKey).run();
        transaction.commit();
        return thumps;
    }

    // Marks nothing, so the same thumps come back until ackThumps names them. A single select sees
    // one consistent state and needs no transaction.
    std::vector<StoredThump> peekThumps(const std::string& code, const std::string& me) override {
        return pending(code, deviceKey(me), maximumThumpsPerPeek);
    }

    void ackThumps(const std::string& code, const std::string& me,
                   const std::vector<std::int64_t>& ids) override {
        const std::string meKey = deviceKey(me);
        Transaction transaction(*this);
        // An id that is unknown, belongs to another code or was sent by this device matches no row
        // and is passed over. One that is already marked is ignored.
        for (const std::int64_t id : ids)
            statements_->acknowledge.use().bind(1, id).bind(2, meKey).bind(3, code).run();
        transaction.commit();
    }

    void feltThumps(const std::string& code, const std::string& me,
                    const std::vector<std::int64_t>& ids) override {
        const std::string meKey = deviceKey(me);
        Transaction transaction(*this);
        // One time for the whole list. A device's first report stands, as a second one is ignored;
        // when several devices felt a thump, the receipt shows the earliest time.
        const std::int64_t now = nowMs();
        for (const std::int64_t id : ids)
            statements_->felt.use().bind(1, id).bind(2, meKey).bind(3, code).bind(4, now).run();
        transaction.commit();
    }

    std::vector<ThumpReceipt> thumpReceipts(const std::string& code,
                                            const std::string& me) override {
        const std::string meKey = deviceKey(me);
        // The inner select takes the newest thumps up to the limit and the outer one puts them
        // back in ascending order: from 5, 8 and 9 with a limit of 2 come 8 and then 9.
        auto query = statements_->receipts.use();
        query.bind(1, code)
            .bind(2, meKey)
            .bind(3, nowMs() - retentionMs())
            .bind(4, std::int64_t{maximumReceiptsPerAnswer});
        std::vector<ThumpReceipt> receipts;
        while (query.step())
            receipts.push_back(
                ThumpReceipt{query.integer(0), query.integer(1) != 0, query.text(2)});
        return receipts;
    }

    bool hasPush(const std::string& code, const std::string& me) override {
        const std::string meKey = deviceKey(me);
        // Asks about the other devices of the code; the caller's own registration does not count.
        auto query = statements_->hasPush.use();
        query.bind(1, code).bind(2, meKey);
        return query.step() && query.integer(0) != 0;
    }

    void registerPush(const std::string& code, const std::string& me,
                      const PushSubscription& subscription) override {
        const std::string meKey = deviceKey(me);
        // Storing and trimming go together, so a code is not left above its cap. The device just
        // registered has the highest number and survives the trim as long as the cap is at least
        // 1.
        Transaction transaction(*this);
        statements_->upsertPush.use()
            .bind(1, code)
            .bind(2, meKey)
            .bind(3, subscription.endpoint)
            .bind(4, subscription.p256dh)
            .bind(5, subscription.auth)
            .run();
        statements_->trimPush.use().bind(1, code).bind(2, maxPushEndpointsPerCode).run();
        transaction.commit();
    }

    void unregisterPush(const std::string& code, const std::string& me) override {
        // One statement is atomic by itself, so there is no Transaction; inside a batch it becomes
        // part of the batch. A device without a registration changes nothing.
        statements_->removePush.use().bind(1, code).bind(2, deviceKey(me)).run();
    }

    std::vector<PushTarget> pushTargets(const std::string& code,
                                        const std::string& sender) override {
        const std::string senderKey = deviceKey(sender);
        auto query = statements_->pushTargets.use();
        // Leaves out the sender's own device and puts the newest registrations first, so those are
        // the ones that remain when the limit cuts the list.
        query.bind(1, code).bind(2, senderKey).bind(3, maxPushEndpointsPerThump);
        std::vector<PushTarget> targets;
        while (query.step())
            targets.push_back(
                PushTarget{query.text(0), {query.text(1), query.text(2), query.text(3)}});
        return targets;
    }

    void removeGonePush(const std::string& code, const std::string& device,
                        const std::string& endpoint) override {
        // device is already a device key here, as pushTargets returned it, and must not go through
        // deviceKey() again. The endpoint has to match too: a device that has registered a new one
        // meanwhile keeps its row.
        statements_->removeGonePush.use().bind(1, code).bind(2, device).bind(3, endpoint).run();
    }

    bool runBatch(const std::function<void()>& calls) override {
        statements_->begin.run();
        // Tells Transaction to open savepoints. A call that fails then undoes its own work alone,
        // and the batch can go on if the function passed in catches the error. An error that
        // leaves that function rolls back the whole batch.
        inBatch_ = true;
        try {
            calls();
        } catch (...) {
            // Cleared first, so that later calls open transactions of their own again.
            inBatch_ = false;
            statements_->rollback.tryRun();
            throw;
        }
        inBatch_ = false;
        // A COMMIT that failed can leave the transaction open, which would make the next BEGIN
        // fail; hence the rollback below. If SQLite has already rolled back by itself, that one
        // fails, and tryRun lets it pass.
        if (statements_->commit.tryRun())
            return true;
        // Taken before the rollback replaces it: the disk being full shows here.
        const std::string cause = sqlite3_errmsg(db_);
        statements_->rollback.tryRun();
        throw StoreError("sqlite commit: " + cause);
    }

    bool groupsCommits() const override { return true; }
    // True when openLogForFlushing succeeded. A commit may then still be lost to a power cut until
    // flushCommitted has returned true.
    bool flushesApart() const override { return walFd_ >= 0; }
    // Only the descriptor is touched, never the connection, so the calls may go on meanwhile.
    bool flushCommitted() override { return ::fdatasync(walFd_) == 0; }

    void removeExpired() override {
        // Meets the reading side exactly: with a retention of 60000 ms at time 100000, a thump
        // from 40000 is deleted here, while the selects ask for times above 40000.
        const std::int64_t before = nowMs() - retentionMs();
        statements_->removeExpired.use().bind(1, before).run();
    }

private:
    // A transaction of its own, or a savepoint inside a batch.
    class Transaction {
    public:
        // SQLite refuses a BEGIN inside an open transaction, which is why a call within a batch
        // gets a savepoint.
        explicit Transaction(SqliteStore& store)
            : statements_(*store.statements_), nested_(store.inBatch_) {
            (nested_ ? statements_.savepoint : statements_.begin).run();
        }
        // Undoes the work unless commit() got through, so an exception on the way leaves nothing
        // half stored. It uses tryRun because a destructor must not throw.
        ~Transaction() {
            if (committed_)
                return;
            if (nested_) {
                // ROLLBACK TO undoes the changes but keeps the savepoint open; RELEASE then takes
                // it away.
                statements_.rollbackToSavepoint.tryRun();
                statements_.release.tryRun();
            } else {
                statements_.rollback.tryRun();
            }
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        // The flag is set after the statement succeeded, so a COMMIT that throws is still rolled
        // back by the destructor. In a batch this merely folds the work into the outer
        // transaction, whose fate it shares.
        void commit() {
            (nested_ ? statements_.release : statements_.commit).run();
            committed_ = true;
        }

    private:
        Statements& statements_;
        // Fixed at the start, so that the end always matches the way the transaction began.
        bool nested_;
        bool committed_ = false;
    };

    // Of the device with key meKey; limit -1: all of them.
    std::vector<StoredThump> pending(const std::string& code, const std::string& meKey,
                                     std::int64_t limit) {
        // Applied on reading as well, so a thump past its retention stays hidden even before
        // removeExpired has deleted it.
        const std::int64_t since = nowMs() - retentionMs();
        auto query = statements_->pendingThumps.use();
        query.bind(1, code).bind(2, meKey).bind(3, since).bind(4, limit);
        std::vector<StoredThump> thumps;
        while (query.step())
            thumps.push_back(StoredThump{query.integer(0), query.text(1), query.text(2)});
        return thumps;
    }

    // Commits go to the write-ahead log, and a commit that reached the disk there survives
    // power loss. With synchronous=FULL every COMMIT waits for that flush, and the next batch
    // waits behind it. Instead SQLite syncs only at checkpoints (NORMAL) and the executor
    // flushes the log itself, on another thread, once for every commit made by then; answers
    // still wait for it. Without a log file of its own to flush, FULL stays.
    void openLogForFlushing(const std::string& path) {
        // A read-only descriptor is enough: fdatasync flushes what SQLite wrote to the same file
        // through its own.
        walFd_ = ::open((path + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
        if (walFd_ < 0)
            return;
        // The log's own directory entry must be on the disk too.
        const auto directory = std::filesystem::absolute(path).parent_path();
        // The path was made absolute because a bare file name has an empty parent path, which
        // could not be opened.
        const int directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = directoryFd >= 0 && ::fsync(directoryFd) == 0;
        if (directoryFd >= 0)
            ::close(directoryFd);
        if (!synced) {
            ::close(walFd_);
            // Back to -1, so that flushesApart answers false and the destructor does not close the
            // descriptor a second time.
            walFd_ = -1;
            return;
        }
        // Comes last, since from here on COMMIT no longer waits for the disk. If it throws, the
        // constructor closes walFd_.
        execute("PRAGMA synchronous=NORMAL");
    }

    std::int64_t retentionMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(limits_.retention).count();
    }

    // A file in which no version was set reports 0, so a new file and one from before version 1
    // are treated alike.
    int storedSchemaVersion() {
        sqlite3_stmt* version = nullptr;
        sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &version, nullptr);
        const int stored = sqlite3_step(version) == SQLITE_ROW ? sqlite3_column_int(version, 0) : 0;
        sqlite3_finalize(version);
        return stored;
    }

    // Read again inside the write lock: another server may have upgraded the file meanwhile.
    void upgradeSchema() {
        // Has to be registered before the first upgrade step, whose SQL calls it.
        if (sqlite3_create_function(db_, "thrumlet_device_key", 1,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, deviceKeyFunction,
                                    nullptr, nullptr) != SQLITE_OK)
            throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
        execute("BEGIN IMMEDIATE");
        try {
            const int stored = storedSchemaVersion();
            // Each step tests for itself, so a file at version 1 goes through steps 2, 3 and 4 in
            // turn. A new file has just the base tables from schema and runs all four, where the
            // updates find no rows.
            if (stored < 1)
                execute("UPDATE thumps SET sender = thrumlet_device_key(sender);"
                        "UPDATE deliveries SET device = thrumlet_device_key(device);"
                        "UPDATE push_endpoints SET device = thrumlet_device_key(device)");
            // The new column gives old rows the number 0, so the ranking falls to the device key,
            // and the first maxPushEndpointsPerCode rows of each code are kept.
            if (stored < 2)
                execute("ALTER TABLE push_endpoints ADD COLUMN registration INTEGER NOT NULL"
                        " DEFAULT 0;"
                        "DELETE FROM push_endpoints WHERE (code, device) IN"
                        " (SELECT code, device FROM (SELECT code, device, row_number() OVER"
                        "  (PARTITION BY code ORDER BY registration DESC, device) AS n"
                        "  FROM push_endpoints) WHERE n > " +
                        std::to_string(maxPushEndpointsPerCode) + ")");
            // SQLite demands a default for a NOT NULL column added to an existing table; older
            // registrations get empty keys.
            if (stored < 3)
                execute("ALTER TABLE push_endpoints ADD COLUMN p256dh TEXT NOT NULL DEFAULT '';"
                        "ALTER TABLE push_endpoints ADD COLUMN auth TEXT NOT NULL DEFAULT ''");
            // Older thumps get NULL here, and the partial index leaves them out, so it can be
            // built over existing rows.
            if (stored < 4)
                execute(
                    "ALTER TABLE thumps ADD COLUMN client_id TEXT;"
                    "CREATE UNIQUE INDEX thumps_by_client_id ON thumps (code, sender, client_id)"
                    " WHERE client_id IS NOT NULL");
            if (stored < schemaVersion)
                execute("PRAGMA user_version = " + std::to_string(schemaVersion));
            execute("COMMIT");
        } catch (...) {
            // Called directly because execute() would throw if the rollback failed and replace the
            // error that is under way.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Takes several statements separated by semicolons and stops at the first that fails. The
    // message belongs to SQLite, so it is copied and then freed before the throw.
    void execute(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw StoreError("sqlite: " + message);
        }
    }

    sqlite3* db_ = nullptr;
    MailboxLimits limits_;
    // Null until the schema is ready. The statements use db_ and have to go before it is closed.
    std::unique_ptr<Statements> statements_;
    // True while runBatch is running its calls; each Transaction reads it once, when it starts.
    bool inBatch_ = false;
    int walFd_ = -1; // the write-ahead log, for flushCommitted()
};

} // namespace

// Creates the file when it is missing and upgrades an older one before returning; throws
// StoreError when SQLite cannot open or prepare it.
std::unique_ptr<Store> openSqliteStore(const std::string& path, const MailboxLimits& limits) {
    return std::make_unique<SqliteStore>(path, limits);
}

} // namespace thrumlet::server
