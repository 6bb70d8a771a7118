// SPDX-License-Identifier: MIT
#include "store/store_executor.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace thrumlet::server {
namespace {

// Runs mailbox jobs on worker threads, each with its own store, and reports to every job's
// completion whether its work was kept. post() files a job under its key and gives the key a turn;
// work() collects jobs from the turns into a batch, and runBatch() runs them in one transaction.
// Completions are then called at once or, where a flusher runs, passed through committed_ to
// flushCommitted(), which calls them after the disk flush. mutex_ guards the queues and
// flushMutex_ the flusher's list. The store class here throws from every call, to answer jobs that
// a failed batch never ran.
class UnavailableStore final : public Store {
public:
    SentThump sendThump(const std::string&, const std::string&, const std::string&,
                        const std::string&, const std::string&) override {
        refuse();
    }
    std::vector<StoredThump> takeThumps(const std::string&, const std::string&) override {
        refuse();
    }
    std::vector<StoredThump> peekThumps(const std::string&, const std::string&) override {
        refuse();
    }
    void ackThumps(const std::string&, const std::string&,
                   const std::vector<std::int64_t>&) override {
        refuse();
    }
    void feltThumps(const std::string&, const std::string&,
                    const std::vector<std::int64_t>&) override {
        refuse();
    }
    std::vector<ThumpReceipt> thumpReceipts(const std::string&, const std::string&) override {
        refuse();
    }
    bool hasPush(const std::string&, const std::string&) override { refuse(); }
    void registerPush(const std::string&, const std::string&, const PushSubscription&) override {
        refuse();
    }
    void unregisterPush(const std::string&, const std::string&) override { refuse(); }
    std::vector<PushTarget> pushTargets(const std::string&, const std::string&) override {
        refuse();
    }
    void removeGonePush(const std::string&, const std::string&, const std::string&) override {
        refuse();
    }
    void removeExpired() override { refuse(); }

private:
    // Being noreturn, it lets the overrides that return a value end without a return statement.
    [[noreturn]] static void refuse() { throw StoreError("the mailbox database is busy"); }
};

} // namespace

StoreExecutor::StoreExecutor(const Factory& openStore, std::size_t threads,
                             std::chrono::milliseconds purgeInterval)
    : purgeInterval_(purgeInterval) {
    // Zero threads still opens one store. All stores are opened before the first thread starts, so
    // a factory that throws leaves no running thread behind, and stores_ no longer grows while
    // threads use it.
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i)
        stores_.push_back(openStore());
    // With several workers, two jobs of one key could overlap or swap order, so a key is then held
    // by one worker at a time.
    exclusive_ = stores_.size() > 1;
    for (std::size_t i = 0; i < stores_.size(); ++i)
        threads_.emplace_back([this, i] { work(*stores_[i], i == 0); });
    // Flushing apart is for a single connection: one log, one flusher.
    if (stores_.size() == 1 && stores_.front()->flushesApart())
        flushers_.emplace_back([this] { flushCommitted(*stores_.front()); });
}

StoreExecutor::~StoreExecutor() {
    shutdown();
}

// A key stands in turns_ at most once: inTurn and running both bar a second entry. While the key
// is running, the job just waits in its queue, and the worker holding the key gives it a new turn
// after its batch.
void StoreExecutor::post(Job job, std::string key) {
    {
        const std::lock_guard lock(mutex_);
        KeyQueue& queue = queues_[key];
        queue.jobs.push_back(std::move(job));
        ++queued_;
        if (!queue.inTurn && !queue.running) {
            queue.inTurn = true;
            turns_.push_back(std::move(key));
        }
    }
    wake_.notify_one();
}

// Counts waiting jobs only; a job leaves the count when a worker takes it into a batch.
std::size_t StoreExecutor::queued() const {
    const std::lock_guard lock(mutex_);
    return queued_;
}

// Workers leave only once turns_ is empty, so jobs already queued still run. The order matters:
// workers first, as they feed the flusher, then the flusher, then the stores both use. A second
// call, as from the destructor, finds the vectors empty and does nothing.
void StoreExecutor::shutdown() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        thread.join();
    threads_.clear();
    // Every batch has been handed over by now; the flusher finishes them.
    {
        const std::lock_guard lock(flushMutex_);
        flushStopping_ = true;
    }
    flushWake_.notify_all();
    for (auto& thread : flushers_)
        thread.join();
    flushers_.clear();
    stores_.clear();
}

void StoreExecutor::runBatch(Store& store, std::vector<Job>& batch) {
    std::vector<Completion> completions;
    bool committed = false;
    try {
        committed = store.runBatch([&] {
            for (Job& job : batch)
                completions.push_back(job(store));
        });
    } catch (const StoreError& error) {
        health_.failed(error.what());
    }
    // With a flusher, a commit is not yet known to be on disk, so health and completions wait for
    // the flush.
    if (committed && flushers_.empty())
        health_.succeeded();
    if (committed && !flushers_.empty()) {
        {
            const std::lock_guard lock(flushMutex_);
            for (Completion& completion : completions)
                if (completion)
                    committed_.push_back(std::move(completion));
        }
        flushWake_.notify_one();
    } else {
        for (Completion& completion : completions)
            if (completion)
                completion(committed);
    }
    // A batch whose transaction could not even begin (the database stayed locked past the
    // wait) never reached these. They meet a store that refuses at once, so each caller
    // still gets its answer (a 503) without a second wait.
    UnavailableStore unavailable;
    // completions has one entry per job that returned, so its size is the index of the first job
    // left without an answer. If a batch of 3 could not begin, it is 0 and all three run here.
    for (std::size_t i = completions.size(); i < batch.size(); ++i) {
        Completion completion;
        try {
            completion = batch[i](unavailable);
        } catch (const StoreError&) {
        }
        if (completion)
            completion(false);
    }
}

// Each flush covers every batch committed before it began, however many that were.
void StoreExecutor::flushCommitted(Store& store) {
    std::unique_lock lock(flushMutex_);
    for (;;) {
        flushWake_.wait(lock, [this] { return flushStopping_ || !committed_.empty(); });
        if (committed_.empty())
            return;
        // The list is taken before the flush starts, so each completion in it belongs to a commit
        // the flush covers. Unlocking lets workers commit and append meanwhile; those entries wait
        // for the next round.
        std::vector<Completion> flushed = std::exchange(committed_, {});
        lock.unlock();
        const bool durable = store.flushCommitted();
        if (durable)
            health_.succeeded();
        else
            health_.failed(std::string("flushing the mailbox database to disk: ") +
                           std::strerror(errno));
        for (Completion& completion : flushed)
            completion(durable);
        lock.lock();
    }
}

void StoreExecutor::work(Store& store, bool purges) {
    // Due immediately, so the purging worker removes expired thumps before its first batch.
    auto nextPurge = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    for (;;) {
        if (purges && std::chrono::steady_clock::now() >= nextPurge) {
            lock.unlock();
            try {
                store.removeExpired();
            } catch (const StoreError& error) {
                health_.failed(std::string("removing expired thumps: ") + error.what());
            }
            // Set after a failure too, so a failing purge waits a full interval instead of
            // repeating at once.
            nextPurge = std::chrono::steady_clock::now() + purgeInterval_;
            lock.lock();
        }
        // Jobs not in turn belong to a key that runs on another thread, which takes them next.
        if (turns_.empty()) {
            if (stopping_)
                return;
            if (purges)
                wake_.wait_until(lock, nextPurge);
            else
                wake_.wait(lock);
            continue;
        }
        std::vector<Job> batch;
        std::vector<std::string> held; // keys this thread runs
        const std::size_t take = store.groupsCommits() ? maxBatch : 1;
        // Each turn yields one job, so a busy key cannot crowd out the others. With one worker, A
        // holding 3 jobs, B holding 1 and room for 4, the batch is A1, B1, A2, A3. With several
        // workers it is A1, B1, and A2 waits until this batch is done.
        while (!turns_.empty() && batch.size() < take) {
            std::string key = std::move(turns_.front());
            turns_.pop_front();
            KeyQueue& queue = queues_.at(key);
            queue.inTurn = false;
            batch.push_back(std::move(queue.jobs.front()));
            queue.jobs.pop_front();
            --queued_;
            // Jobs with an empty key are not held, so several workers may run them at the same
            // time.
            if (exclusive_ && !key.empty()) {
                queue.running = true;
                held.push_back(std::move(key));
            } else if (!queue.jobs.empty()) {
                queue.inTurn = true;
                turns_.push_back(std::move(key));
            } else {
                queues_.erase(key);
            }
        }
        lock.unlock();
        runBatch(store, batch);
        lock.lock();
        // Held keys are released only after the batch has ended, so a key's next job starts after
        // the previous one's transaction. A key with jobs left, including ones posted meanwhile,
        // goes to the back of the turns.
        for (const std::string& key : held) {
            KeyQueue& queue = queues_.at(key);
            queue.running = false;
            if (queue.jobs.empty()) {
                queues_.erase(key);
                continue;
            }
            queue.inTurn = true;
            turns_.push_back(key);
            wake_.notify_one();
        }
    }
}

} // namespace thrumlet::server
