// SPDX-License-Identifier: MIT
#include "store/store.h"

#include <chrono>
#include <sqlite3.h>
#include <utility>

namespace thrumlet::server {
namespace {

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
CREATE TABLE IF NOT EXISTS push_endpoints (
    code TEXT NOT NULL,
    device TEXT NOT NULL,
    endpoint TEXT NOT NULL,
    PRIMARY KEY (code, device)) WITHOUT ROWID;
)sql";

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            throw StoreError(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text) {
        check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int index, std::int64_t value) {
        check(sqlite3_bind_int64(statement_, index, value));
        return *this;
    }
    // True while a row is available.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        throw StoreError(std::string("sqlite step: ") + sqlite3_errmsg(db_));
    }
    void run() {
        while (step()) {
        }
        sqlite3_reset(statement_);
    }
    std::int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) {
        const auto* data = sqlite3_column_text(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return data == nullptr ? std::string()
                               : std::string(reinterpret_cast<const char*>(data),
                                             static_cast<std::size_t>(size));
    }

private:
    void check(int result) {
        if (result != SQLITE_OK)
            throw StoreError(std::string("sqlite bind: ") + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteStore final : public Store {
public:
    SqliteStore(const std::string& path, const MailboxLimits& limits) : limits_(limits) {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            const std::string error = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("cannot open the mailbox database: " + error);
        }
        sqlite3_busy_timeout(db_, 5000);
        // WAL with full sync: a commit that returned has reached the disk.
        execute("PRAGMA journal_mode=WAL");
        execute("PRAGMA synchronous=FULL");
        execute("PRAGMA foreign_keys=ON");
        execute(schema);
    }
    ~SqliteStore() override { sqlite3_close(db_); }
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    void sendThump(const std::string& code, const std::string& sender, const std::string& from,
                   const std::string& pattern) override {
        Transaction transaction(*this);
        Statement insert(db_, "INSERT INTO thumps (code, sender, from_name, pattern, created_ms)"
                              " VALUES (?1, ?2, ?3, ?4, ?5)");
        insert.bind(1, code).bind(2, sender).bind(3, from).bind(4, pattern).bind(5, nowMs()).run();
        // Everything from the cap-th newest thump back goes, found with one index walk.
        Statement trim(db_, "DELETE FROM thumps WHERE code = ?1 AND id <="
                            " (SELECT id FROM thumps WHERE code = ?1"
                            "  ORDER BY id DESC LIMIT 1 OFFSET ?2)");
        trim.bind(1, code).bind(2, limits_.maxThumpsPerCode).run();
        transaction.commit();
    }

    std::vector<StoredThump> takeThumps(const std::string& code, const std::string& me) override {
        Transaction transaction(*this);
        Statement pending(db_, "SELECT id, pattern, from_name FROM thumps t"
                               " WHERE code = ?1 AND sender <> ?2 AND created_ms > ?3"
                               " AND NOT EXISTS (SELECT 1 FROM deliveries d"
                               "                 WHERE d.thump_id = t.id AND d.device = ?2)"
                               " ORDER BY id");
        pending.bind(1, code).bind(2, me).bind(3, nowMs() - retentionMs());
        std::vector<StoredThump> thumps;
        while (pending.step())
            thumps.push_back(StoredThump{pending.integer(0), pending.text(1), pending.text(2)});
        Statement mark(db_, "INSERT OR IGNORE INTO deliveries (thump_id, device) VALUES (?1, ?2)");
        for (const StoredThump& thump : thumps)
            mark.bind(1, thump.id).bind(2, me).run();
        transaction.commit();
        return thumps;
    }

    bool hasPush(const std::string& code, const std::string& me) override {
        Statement query(db_, "SELECT EXISTS (SELECT 1 FROM push_endpoints"
                             " WHERE code = ?1 AND device <> ?2)");
        query.bind(1, code).bind(2, me);
        return query.step() && query.integer(0) != 0;
    }

    void registerPush(const std::string& code, const std::string& me,
                      const std::string& endpoint) override {
        Statement upsert(db_, "INSERT INTO push_endpoints (code, device, endpoint)"
                              " VALUES (?1, ?2, ?3) ON CONFLICT (code, device)"
                              " DO UPDATE SET endpoint = excluded.endpoint");
        upsert.bind(1, code).bind(2, me).bind(3, endpoint).run();
    }

    void unregisterPush(const std::string& code, const std::string& me) override {
        Statement remove(db_, "DELETE FROM push_endpoints WHERE code = ?1 AND device = ?2");
        remove.bind(1, code).bind(2, me).run();
    }

    std::vector<std::string> pushEndpoints(const std::string& code,
                                           const std::string& sender) override {
        Statement query(db_, "SELECT endpoint FROM push_endpoints"
                             " WHERE code = ?1 AND device <> ?2 ORDER BY device");
        query.bind(1, code).bind(2, sender);
        std::vector<std::string> endpoints;
        while (query.step())
            endpoints.push_back(query.text(0));
        return endpoints;
    }

    bool runBatch(const std::function<void()>& calls) override {
        execute("BEGIN IMMEDIATE");
        inBatch_ = true;
        try {
            calls();
        } catch (...) {
            inBatch_ = false;
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        inBatch_ = false;
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

    bool groupsCommits() const override { return true; }

    void removeExpired() override {
        Statement remove(db_, "DELETE FROM thumps WHERE created_ms <= ?1");
        remove.bind(1, nowMs() - retentionMs()).run();
    }

private:
    // A transaction of its own, or a savepoint inside a batch.
    class Transaction {
    public:
        explicit Transaction(SqliteStore& store) : store_(store), nested_(store.inBatch_) {
            store_.execute(nested_ ? "SAVEPOINT call" : "BEGIN IMMEDIATE");
        }
        ~Transaction() {
            if (committed_)
                return;
            sqlite3_exec(store_.db_, nested_ ? "ROLLBACK TO call; RELEASE call" : "ROLLBACK",
                         nullptr, nullptr, nullptr);
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit() {
            store_.execute(nested_ ? "RELEASE call" : "COMMIT");
            committed_ = true;
        }

    private:
        SqliteStore& store_;
        bool nested_;
        bool committed_ = false;
    };

    std::int64_t retentionMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(limits_.retention).count();
    }

    void execute(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw StoreError("sqlite: " + message);
        }
    }

    sqlite3* db_ = nullptr;
    MailboxLimits limits_;
    bool inBatch_ = false;
};

} // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, const MailboxLimits& limits) {
    return std::make_unique<SqliteStore>(path, limits);
}

} // namespace thrumlet::server
