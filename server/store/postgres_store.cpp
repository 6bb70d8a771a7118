// SPDX-License-Identifier: MIT
#include "mailbox_migration.h"
#include "store/store.h"

#include <array>
#include <cstdint>
#include <libpq-fe.h>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace thrumlet::server {
namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A call every request makes, prepared once per connection.
struct Call {
    // Also the key in prepared_, so no two calls may share a name: the second would run the SQL of
    // the first.
    const char* name;
    // Prepared under name, and sent as it stands when the prepared form cannot be used.
    const char* sql;
};
constexpr Call sendThumpCall{"thrumlet_send_thump", "select public.send_thump($1, $2, $3, $4)"};
// Answers a single boolean, which sendThump hands on to its caller.
constexpr Call sendThumpOnceCall{"thrumlet_send_thump_once",
                                 "select thrumlet.send_thump_once($1, $2, $3, $4, $5)"};
constexpr Call takeThumpsCall{"thrumlet_take_thumps",
                              "select id, pattern, from_name from public.take_thumps($1, $2)"};
constexpr Call peekThumpsCall{"thrumlet_peek_thumps",
                              "select id, pattern, from_name from public.peek_thumps($1, $2)"};
// All ids travel as one text parameter that the cast turns into an array, so a list of any length
// takes one round trip.
constexpr Call ackThumpsCall{"thrumlet_ack_thumps",
                             "select public.ack_thumps($1, $2, $3::bigint[])"};
constexpr Call feltThumpsCall{"thrumlet_felt_thumps",
                              "select public.felt_thumps($1, $2, $3::bigint[])"};
// A receipt without a felt_at comes back with an empty string in its place.
constexpr Call thumpReceiptsCall{
    "thrumlet_thump_receipts",
    "select id, delivered, coalesce(felt_at, '') from public.thump_receipts($1, $2)"};
constexpr Call hasPushCall{"thrumlet_has_push", "select public.has_push($1, $2)"};
constexpr Call registerPushCall{"thrumlet_register_push",
                                "select public.register_push($1, $2, $3, $4, $5)"};
constexpr Call unregisterPushCall{"thrumlet_unregister_push",
                                  "select public.unregister_push($1, $2)"};
constexpr Call pushTargetsCall{"thrumlet_push_targets", "select device, endpoint, p256dh, auth"
                                                        " from thrumlet.push_targets($1, $2)"};
constexpr Call removeGonePushCall{"thrumlet_remove_gone_push",
                                  "select thrumlet.remove_gone_push($1, $2, $3)"};

// A PostgreSQL array literal of whole numbers.
std::string arrayLiteral(const std::vector<std::int64_t>& ids) {
    // The ids 7 and 12 become {7,12}: text longer than the opening brace means an id is already
    // there and a comma is due. An empty list gives {}, which PostgreSQL reads as an empty array.
    std::string text = "{";
    for (const std::int64_t id : ids) {
        if (text.size() > 1)
            text += ',';
        text += std::to_string(id);
    }
    return text + "}";
}

// Holds one connection and leaves the mailbox rules to SQL functions: the methods pass parameters
// in and turn rows into values. Most go through call(), which prepares a statement once per
// session and falls back to query() when that does not work. Both first bring back a lost
// connection, and both throw StoreError when the server reports a failure. There is no lock here,
// and libpq lets one connection be used by one thread at a time, so callers must take turns.
class PostgresStore final : public Store {
public:
    PostgresStore(const std::string& connectionString, const MailboxLimits& limits)
        : connection_(PQconnectdb(connectionString.c_str())), limits_(limits) {
        // PQconnectdb hands back an object even when connecting failed. The message lives inside
        // it, so it is copied before PQfinish frees both.
        if (PQstatus(connection_) != CONNECTION_OK) {
            const std::string error = PQerrorMessage(connection_);
            PQfinish(connection_);
            throw StoreError("cannot connect to PostgreSQL: " + error);
        }
        applyMigrations();
        applySettings();
    }
    ~PostgresStore() override { PQfinish(connection_); }
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    // The shared SQL function answers no id, so it stays unknown here.
    SentThump sendThump(const std::string& code, const std::string& sender, const std::string& from,
                        const std::string& pattern, const std::string& thumpId) override {
        // Without an id from the client there is nothing to recognise a retry by, so each such
        // send goes to the plain function.
        if (thumpId.empty()) {
            call(sendThumpCall, {code, sender, from, pattern});
            return {};
        }
        const Result result = call(sendThumpOnceCall, {code, sender, from, pattern, thumpId});
        // Results arrive as text, where a boolean is t or f.
        return {PQntuples(result.get()) == 1 && std::string(PQgetvalue(result.get(), 0, 0)) == "t"};
    }

    std::vector<StoredThump> takeThumps(const std::string& code, const std::string& me) override {
        // The result is a temporary that is cleared at the end of this line; thumps() has copied
        // the rows out by then.
        return thumps(call(takeThumpsCall, {code, me}));
    }

    std::vector<StoredThump> peekThumps(const std::string& code, const std::string& me) override {
        return thumps(call(peekThumpsCall, {code, me}));
    }

    void ackThumps(const std::string& code, const std::string& me,
                   const std::vector<std::int64_t>& ids) override {
        call(ackThumpsCall, {code, me, arrayLiteral(ids)});
    }

    void feltThumps(const std::string& code, const std::string& me,
                    const std::vector<std::int64_t>& ids) override {
        call(feltThumpsCall, {code, me, arrayLiteral(ids)});
    }

    std::vector<ThumpReceipt> thumpReceipts(const std::string& code,
                                            const std::string& me) override {
        const Result result = call(thumpReceiptsCall, {code, me});
        std::vector<ThumpReceipt> receipts;
        for (int row = 0; row < PQntuples(result.get()); ++row)
            receipts.push_back(
                ThumpReceipt{std::stoll(PQgetvalue(result.get(), row, 0)),
                             std::string_view(PQgetvalue(result.get(), row, 1)) == "t",
                             PQgetvalue(result.get(), row, 2)});
        return receipts;
    }

    bool hasPush(const std::string& code, const std::string& me) override {
        const Result result = call(hasPushCall, {code, me});
        return PQntuples(result.get()) == 1 && std::string(PQgetvalue(result.get(), 0, 0)) == "t";
    }

    void registerPush(const std::string& code, const std::string& me,
                      const PushSubscription& subscription) override {
        call(registerPushCall,
             {code, me, subscription.endpoint, subscription.p256dh, subscription.auth});
    }

    void unregisterPush(const std::string& code, const std::string& me) override {
        call(unregisterPushCall, {code, me});
    }

    std::vector<PushTarget> pushTargets(const std::string& code,
                                        const std::string& sender) override {
        // Columns are read by position, so the loop must follow the select list of
        // pushTargetsCall: device, endpoint, p256dh, auth.
        const Result result = call(pushTargetsCall, {code, sender});
        std::vector<PushTarget> targets;
        for (int row = 0; row < PQntuples(result.get()); ++row)
            targets.push_back(
                PushTarget{PQgetvalue(result.get(), row, 0),
                           {PQgetvalue(result.get(), row, 1), PQgetvalue(result.get(), row, 2),
                            PQgetvalue(result.get(), row, 3)}});
        return targets;
    }

    void removeGonePush(const std::string& code, const std::string& device,
                        const std::string& endpoint) override {
        call(removeGonePushCall, {code, device, endpoint});
    }

    void removeExpired() override { query("select thrumlet.purge_expired()", {}); }

private:
    // Each migration runs once per database, in order; the first one also ran on databases
    // that predate this record, and as it only creates what is missing it may run again there.
    void applyMigrations() {
        // Several servers may start at once against one database.
        query("select pg_catalog.pg_advisory_lock(pg_catalog.hashtext('thrumlet:migration'))", {});
        // "already exists, skipping" would otherwise be printed for every connection.
        execute("set client_min_messages = warning");
        // From here on the advisory lock is held. It belongs to the session, so neither commit nor
        // rollback gives it up, and both ways out of this block have to call unlock().
        try {
            execute("create schema if not exists thrumlet;"
                    " create table if not exists thrumlet.applied_migrations ("
                    " version text primary key, applied_at timestamptz not null default now())");
            for (const Migration& migration : mailboxMigrations) {
                // select exists answers with exactly one row, so row 0 can be read without asking
                // for the count.
                const Result applied = query(
                    "select exists (select 1 from thrumlet.applied_migrations where version = $1)",
                    {migration.version});
                if (std::string(PQgetvalue(applied.get(), 0, 0)) == "t")
                    continue;
                // The script and the row that records it share one transaction. When the script
                // fails halfway, neither stays and the next start tries it again; this holds as
                // long as the script has no commit of its own.
                execute("begin");
                execute(migration.sql);
                query("insert into thrumlet.applied_migrations (version) values ($1)",
                      {migration.version});
                execute("commit");
            }
        } catch (const StoreError&) {
            // After an error the server refuses other commands until the open transaction is
            // rolled back, so this must come before unlock(). If no transaction was open, it
            // merely draws a warning. The result is not checked, so the first error is the one
            // that gets out.
            PQclear(PQexec(connection_, "rollback"));
            unlock();
            throw;
        }
        unlock();
    }

    // Session settings are lost when a broken connection is reset, so they are set again.
    void applySettings() {
        // SET takes no bound parameters, set_config does. Its last argument, false, makes the
        // value last for the session instead of one transaction.
        query(
            "select pg_catalog.set_config('thrumlet.retention_seconds', $1, false),"
            " pg_catalog.set_config('thrumlet.max_thumps_per_code', $2, false)",
            {std::to_string(limits_.retention.count()), std::to_string(limits_.maxThumpsPerCode)});
    }

    // Also runs while an error is being handled, so the results are freed unchecked: a throw here
    // would replace that error.
    void unlock() {
        PQclear(PQexec(connection_, "reset client_min_messages"));
        PQclear(PQexec(connection_, "select pg_catalog.pg_advisory_unlock("
                                    "pg_catalog.hashtext('thrumlet:migration'))"));
    }

    // For SQL without parameters. PQexec accepts several statements in one string, which migration
    // scripts and the setup above need; PQexecParams, behind query(), takes one.
    void execute(const char* sql) {
        const Result result(PQexec(connection_, sql), &PQclear);
        check(result.get());
    }

    // libpq notices a broken link when a command fails on it. The call that meets the break
    // therefore throws, and the one after it reconnects here; the failed call is not repeated.
    void reconnectIfLost() {
        if (PQstatus(connection_) == CONNECTION_OK)
            return;
        PQreset(connection_);
        prepared_.clear(); // a new session has none of them
        if (PQstatus(connection_) != CONNECTION_OK)
            throw StoreError("PostgreSQL connection lost");
        // This comes back into reconnectIfLost() through query(), where the status is now good and
        // it returns at once.
        applySettings();
    }

    // The pointers lead into the caller's strings. Those live until the end of the expression that
    // called query() or call(), which covers the libpq call; the vector must not be kept longer.
    static std::vector<const char*> valuesOf(std::initializer_list<std::string> parameters) {
        std::vector<const char*> values;
        for (const std::string& parameter : parameters)
            values.push_back(parameter.c_str());
        return values;
    }

    // The null type list leaves it to the server to infer parameter types, and the final 0 asks
    // for results as text, which the readers in this class parse.
    Result query(const char* sql, std::initializer_list<std::string> parameters) {
        reconnectIfLost();
        const std::vector<const char*> values = valuesOf(parameters);
        Result result(PQexecParams(connection_, sql, static_cast<int>(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0),
                      &PQclear);
        check(result.get());
        return result;
    }

    // Runs a prepared call. A connection pooler between here and the database may not keep a
    // session's prepared statements; then the call goes unprepared, as it did before.
    Result call(const Call& statement, std::initializer_list<std::string> parameters) {
        reconnectIfLost();
        const std::vector<const char*> values = valuesOf(parameters);
        const int count = static_cast<int>(values.size());
        if (!prepared_.contains(statement.name)) {
            const Result prepared(
                PQprepare(connection_, statement.name, statement.sql, count, nullptr), &PQclear);
            // A failed prepare is not an error yet: query() sends the same text and throws if the
            // SQL itself is at fault. The name is not recorded, so the next call tries to prepare
            // again.
            if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
                return query(statement.sql, parameters);
            prepared_.insert(statement.name);
        }
        Result result(
            PQexecPrepared(connection_, statement.name, count, values.data(), nullptr, nullptr, 0),
            &PQclear);
        // The server did not know the statement, so nothing ran, and sending it again cannot do
        // the work twice. The name is dropped so that the next call prepares it anew.
        if (isMissingStatement(result.get())) {
            prepared_.erase(statement.name);
            return query(statement.sql, parameters);
        }
        check(result.get());
        return result;
    }

    // 26000 is PostgreSQL's code for an invalid statement name. A null result, or an error that
    // libpq raised itself, carries no code and counts as false.
    static bool isMissingStatement(const PGresult* result) {
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        return state != nullptr && std::string_view(state) == "26000";
    }

    // Only the primary message goes into the error, which is logged: the detail lines may
    // quote a row, with its code and device key.
    void check(const PGresult* result) const {
        // A null result is reported as a fatal error by PQresultStatus, so it takes the failing
        // path too.
        const auto status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return;
        const char* primary =
            result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        std::string message = primary ? primary : PQerrorMessage(connection_);
        // Without a line break find gives npos, and substr then keeps the whole text.
        message = message.substr(0, message.find('\n'));
        throw StoreError("PostgreSQL: " + message);
    }

    // Expects id, pattern and from_name in that order, as both the take and the peek call select
    // them.
    static std::vector<StoredThump> thumps(const Result& result) {
        std::vector<StoredThump> rows;
        for (int row = 0; row < PQntuples(result.get()); ++row)
            rows.push_back(StoredThump{std::stoll(PQgetvalue(result.get(), row, 0)),
                                       PQgetvalue(result.get(), row, 1),
                                       PQgetvalue(result.get(), row, 2)});
        return rows;
    }

    PGconn* connection_;
    // Kept after the constructor because a new session has to be given them again.
    MailboxLimits limits_;
    // Names prepared in the current session; it must be emptied whenever the session is replaced.
    std::set<std::string> prepared_;
};

} // namespace

// Returns once the connection is up and the migrations are in, and throws StoreError if either
// fails.
std::unique_ptr<Store> openPostgresStore(const std::string& connectionString,
                                         const MailboxLimits& limits) {
    return std::make_unique<PostgresStore>(connectionString, limits);
}

} // namespace thrumlet::server
