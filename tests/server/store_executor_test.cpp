// SPDX-License-Identifier: MIT
#include "base/log.h"
#include "store/store_executor.h"
#include "store/store_health.h"

#include <atomic>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace thrumlet::server;
using namespace std::chrono_literals;

// Four threads post 50 jobs each to an executor with a single store. A job writes one thump and
// its completion counts the commit; the last count releases the test, which then reopens the file
// and looks for all 200 rows.
TEST(StoreExecutor, RunsJobsOffTheCallerAndCompletesThemAfterTheCommit) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("thrumlet-executor-" + std::to_string(::getpid()) + ".sqlite3");
    // Declared outside the block because the completions refer to them, so they must outlive the
    // executor.
    std::atomic<int> committed{0};
    std::promise<void> allDone;
    constexpr int jobs = 200;
    {
        StoreExecutor executor([&] { return openSqliteStore(path.string(), {}); }, 1,
                               std::chrono::minutes(10));
        const auto caller = std::this_thread::get_id();
        std::vector<std::thread> posters;
        for (int t = 0; t < 4; ++t)
            posters.emplace_back([&, t] {
                // The number of jobs must divide by four: 200 / 4 gives 50 a thread, while 202
                // would still post 200 and the promise would never be kept.
                for (int i = 0; i < jobs / 4; ++i)
                    executor.post([&, t, i](Store& store) -> StoreExecutor::Completion {
                        EXPECT_NE(std::this_thread::get_id(), caller);
                        store.sendThump("EXECUTOR", "s" + std::to_string(t), "S",
                                        std::to_string(i));
                        return [&](bool ok) {
                            // Just one completion sees the count reach 200, which matters because
                            // a second set_value would throw. A failed commit is not counted, so
                            // the wait below would then run out after 30 seconds.
                            if (ok && ++committed == jobs)
                                allDone.set_value();
                        };
                    });
            });
        for (auto& poster : posters)
            poster.join();
        ASSERT_EQ(allDone.get_future().wait_for(std::chrono::seconds(30)),
                  std::future_status::ready);
    }
    const auto reopened = openSqliteStore(path.string(), {});
    // The thumps were sent as s0 to s3, so none is the reader's own and a single take must hand
    // over all of them.
    EXPECT_EQ(reopened->takeThumps("EXECUTOR", "reader").size(), static_cast<std::size_t>(jobs));
    EXPECT_TRUE(reopened->flushesApart()); // an existing database, a new and an old log alike
    // The empty suffix is the database itself; the other two are SQLite's write-ahead log and its
    // shared-memory file.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix);
}

namespace {

// A grouping store that flushes apart, whose flushes the test lets go one by one.
class HeldFlushStore final : public Store {
public:
    explicit HeldFlushStore(bool flushesSucceed) : flushesSucceed_(flushesSucceed) {}

    SentThump sendThump(const std::string&, const std::string&, const std::string&,
                        const std::string& pattern, const std::string&) override {
        const std::lock_guard lock(mutex_);
        written_.push_back(pattern);
        changed_.notify_all();
        return {true, static_cast<std::int64_t>(written_.size())};
    }
    std::vector<StoredThump> takeThumps(const std::string&, const std::string&) override {
        return {};
    }
    std::vector<StoredThump> peekThumps(const std::string&, const std::string&) override {
        return {};
    }
    void ackThumps(const std::string&, const std::string&,
                   const std::vector<std::int64_t>&) override {}
    void feltThumps(const std::string&, const std::string&,
                    const std::vector<std::int64_t>&) override {}
    std::vector<ThumpReceipt> thumpReceipts(const std::string&, const std::string&) override {
        return {};
    }
    bool hasPush(const std::string&, const std::string&) override { return false; }
    void registerPush(const std::string&, const std::string&, const PushSubscription&) override {}
    void unregisterPush(const std::string&, const std::string&) override {}
    std::vector<PushTarget> pushTargets(const std::string&, const std::string&) override {
        return {};
    }
    void removeGonePush(const std::string&, const std::string&, const std::string&) override {}
    void removeExpired() override {}
    // Reports the commit at once and without a transaction, so that a held flushCommitted is what
    // keeps an answer back.
    bool runBatch(const std::function<void()>& calls) override {
        calls();
        return true;
    }
    bool groupsCommits() const override { return true; }
    bool flushesApart() const override { return true; }
    bool flushCommitted() override {
        std::unique_lock lock(mutex_);
        ++flushesStarted_;
        changed_.notify_all();
        // Waiting gives the mutex up, so sendThump can write meanwhile. The first flush needs one
        // permit and the second needs two in total. The comparison is with the latest start, so it
        // fits one flush at a time: with two out and one permit, both would stay held.
        changed_.wait(lock, [&] { return flushesAllowed_ >= flushesStarted_; });
        return flushesSucceed_;
    }

    void waitFor(const std::function<bool()>& condition) {
        // The condition runs with the mutex held, which is why flushesStarted() and written() take
        // no lock; a condition must not lock it again.
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), condition));
    }
    int flushesStarted() const { return flushesStarted_; } // with the mutex held
    std::size_t written() const { return written_.size(); }
    void letOneFlushFinish() {
        const std::lock_guard lock(mutex_);
        ++flushesAllowed_;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> written_;
    int flushesStarted_ = 0;
    int flushesAllowed_ = 0;
    bool flushesSucceed_;
};

struct Answers {
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> given;
    std::vector<std::pair<std::string, bool>> taken() {
        // The caller gets a copy made under the lock, since completions may still be adding
        // answers on another thread.
        const std::lock_guard lock(mutex);
        return given;
    }
};

StoreExecutor::Job thump(const std::string& pattern, Answers& answers) {
    // The job and its completion run after this function has returned, so each holds its own copy
    // of the pattern. answers is only referred to and must outlive the executor.
    return [pattern, &answers](Store& store) -> StoreExecutor::Completion {
        store.sendThump("FLUSHES", "s", "S", pattern);
        return [pattern, &answers](bool durable) {
            const std::lock_guard lock(answers.mutex);
            answers.given.emplace_back(pattern, durable);
        };
    };
}

} // namespace

TEST(StoreExecutor, TheNextBatchRunsWhileAFlushIsOutAndEachAnswerWaitsForItsFlush) {
    for (const bool flushesSucceed : {true, false}) {
        HeldFlushStore* store = nullptr;
        Answers answers;
        StoreExecutor executor(
            [&] {
                auto made = std::make_unique<HeldFlushStore>(flushesSucceed);
                // The executor owns the store; the test keeps a plain pointer that is good only
                // while the executor holds it.
                store = made.get();
                return made;
            },
            1, std::chrono::minutes(10));
        executor.post(thump("first", answers));
        // Without this wait both thumps could fall into one batch and share a flush, and there
        // would be no second batch to watch.
        store->waitFor([&] { return store->flushesStarted() == 1; });
        executor.post(thump("second", answers));
        // Committed while the first flush is still out, and nobody has been answered.
        store->waitFor([&] { return store->written() == 2; });
        EXPECT_TRUE(answers.taken().empty());

        store->letOneFlushFinish();
        // The first answer has to be given before the second flush starts, or the comparison after
        // this wait could come too early.
        store->waitFor([&] { return store->flushesStarted() == 2; });
        EXPECT_EQ(answers.taken(),
                  (std::vector<std::pair<std::string, bool>>{{"first", flushesSucceed}}));
        store->letOneFlushFinish();
        // The second completion may still be under way when its flush is let go, so the last
        // comparison needs the shutdown to have waited for it.
        executor.shutdown();
        EXPECT_EQ(answers.taken(), (std::vector<std::pair<std::string, bool>>{
                                       {"first", flushesSucceed}, {"second", flushesSucceed}}))
            << (flushesSucceed ? "flushes succeed" : "flushes fail");
    }
}

namespace {

// A store of its own connection that does not group commits, whose "wait" thumps hold their
// thread until the test lets them go.
class BlockingStore final : public Store {
public:
    // The gate lives outside the stores because each connection gets a store of its own, and the
    // test counts and releases the waiting calls of them all.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int waiting = 0;
    };
    explicit BlockingStore(Gate& gate) : gate_(gate) {}

    SentThump sendThump(const std::string&, const std::string&, const std::string&,
                        const std::string& pattern, const std::string&) override {
        if (pattern != "wait")
            return {};
        std::unique_lock lock(gate_.mutex);
        ++gate_.waiting;
        gate_.changed.notify_all();
        // The wait gives the mutex up, so further calls can enter and be counted. Once open is set
        // it stays set, and later calls pass straight through.
        gate_.changed.wait(lock, [&] { return gate_.open; });
        --gate_.waiting;
        return {};
    }
    std::vector<StoredThump> takeThumps(const std::string&, const std::string&) override {
        return {};
    }
    std::vector<StoredThump> peekThumps(const std::string&, const std::string&) override {
        return {};
    }
    void ackThumps(const std::string&, const std::string&,
                   const std::vector<std::int64_t>&) override {}
    void feltThumps(const std::string&, const std::string&,
                    const std::vector<std::int64_t>&) override {}
    std::vector<ThumpReceipt> thumpReceipts(const std::string&, const std::string&) override {
        return {};
    }
    bool hasPush(const std::string&, const std::string&) override { return false; }
    void registerPush(const std::string&, const std::string&, const PushSubscription&) override {}
    void unregisterPush(const std::string&, const std::string&) override {}
    std::vector<PushTarget> pushTargets(const std::string&, const std::string&) override {
        return {};
    }
    void removeGonePush(const std::string&, const std::string&, const std::string&) override {}
    void removeExpired() override {}

private:
    Gate& gate_;
};

} // namespace

// Calls of one code wait for each other in the database; they hold one connection of three,
// and the other codes' calls go on meanwhile.
TEST(StoreExecutor, ABusyCodeHoldsOneConnectionAndOtherCodesGoOn) {
    BlockingStore::Gate gate;
    std::atomic<int> done{0};
    std::promise<void> otherDone;
    {
        StoreExecutor executor([&] { return std::make_unique<BlockingStore>(gate); }, 3,
                               std::chrono::minutes(10));
        const auto thump = [&](const char* pattern, bool other) {
            return [&, pattern, other](Store& store) -> StoreExecutor::Completion {
                store.sendThump("CODE", "s", "S", pattern);
                return [&, other](bool) {
                    ++done;
                    if (other)
                        otherDone.set_value();
                };
            };
        };
        // The second argument of post tells the executor which calls belong together; the store
        // itself is passed CODE by all of them. If the six took a connection each, three would
        // fill the pool and the tap could not run, because the gate opens only after the wait for
        // it.
        for (int i = 0; i < 6; ++i)
            executor.post(thump("wait", false), "BUSYCODE");
        executor.post(thump("tap", true), "OTHERCODE");
        EXPECT_EQ(otherDone.get_future().wait_for(10s), std::future_status::ready);
        {
            std::unique_lock lock(gate.mutex);
            EXPECT_EQ(gate.waiting, 1) << "one connection for the busy code";
            gate.open = true;
        }
        gate.changed.notify_all();
    }
    // Six waits and one tap. The count is read after the executor is gone, so its destruction must
    // have finished the queued jobs instead of dropping them.
    EXPECT_EQ(done, 7);
}

// The times are handed in, so nothing has to sleep. The failures at 0, 100 and 300 ms form one
// episode: the first is logged and the others are only counted, hence 3 calls in the recovery
// line. The line break in the first message comes out as a space.
TEST(StoreHealth, OneLinePerEpisodeAndOneForTheRecovery) {
    std::ostringstream captured;
    setLogStream(captured);
    StoreHealth health;
    const auto start = StoreHealth::Clock::now();
    health.succeeded(start);
    health.failed("sqlite commit: database or disk is full\nsecond line", start);
    health.failed("sqlite commit: database or disk is full", start + 100ms);
    health.succeeded(start + 200ms); // a read between failing writes proves nothing
    health.failed("sqlite commit: database or disk is full", start + 300ms);
    // Measured from the last failure at 300 ms, not from the first. Though two successes follow in
    // a row, the expected text holds a single recovery line.
    health.succeeded(start + 300ms + StoreHealth::quietBeforeRecovery);
    health.succeeded(start + 10s);
    health.failed("PostgreSQL: connection lost", start + 11s);
    // The log must let go of captured before that stream ends with the test.
    setLogStream(std::cout);
    EXPECT_EQ(captured.str(),
              "thrumlet-server: error: the mailbox store is failing (sqlite commit: database or "
              "disk is full second line); calls are answered 503 until it works again\n"
              "thrumlet-server the mailbox store works again; 3 calls failed meanwhile\n"
              "thrumlet-server: error: the mailbox store is failing (PostgreSQL: connection "
              "lost); calls are answered 503 until it works again\n");
}
