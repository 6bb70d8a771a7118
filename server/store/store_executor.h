// SPDX-License-Identifier: MIT
#pragma once
// Runs store calls on their own threads, one store connection per thread, so that no I/O
// thread ever waits for the disk or the database. Also removes expired thumps now and then.
// Jobs carry a key (their pairing code): with several connections, the jobs of one key run
// one at a time (in the database they would wait for each other's lock anyway) and keys take
// turns, so a busy code holds one connection rather than all of them.
// For a store that flushes apart from its commits, a thread of its own flushes what was
// committed while the next batch runs, and only then runs the batch's completions.
#include "base/sized_thread.h"
#include "store/store.h"
#include "store/store_health.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace thrumlet::server {

class StoreExecutor {
public:
    // A job does its store work and returns what to run once that work is committed, or
    // known not to be (false).
    using Completion = std::function<void(bool committed)>;
    using Job = std::function<Completion(Store&)>;
    // Jobs that wait together share one commit, up to this many.
    static constexpr std::size_t maxBatch = 256;
    using Factory = std::function<std::unique_ptr<Store>()>;

    // Opens every connection before returning, so a bad database fails the start.
    StoreExecutor(const Factory& openStore, std::size_t threads,
                  std::chrono::milliseconds purgeInterval);
    ~StoreExecutor();
    StoreExecutor(const StoreExecutor&) = delete;
    StoreExecutor& operator=(const StoreExecutor&) = delete;

    void post(Job job, std::string key = {});
    // For a job whose call failed inside a batch that went on (its caller got a 503).
    void callFailed(std::string_view cause) { health_.failed(cause); }
    std::size_t queued() const;
    // Runs what is queued, then joins the threads and closes the stores.
    void shutdown();

private:
    void work(Store& store, bool purges);
    void runBatch(Store& store, std::vector<Job>& batch);
    void flushCommitted(Store& store);

    // The jobs of one key; the empty key runs on any number of connections at once.
    struct KeyQueue {
        std::deque<Job> jobs;
        bool running = false; // on a connection now, so not in turns_
        bool inTurn = false;  // in turns_
    };

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_map<std::string, KeyQueue> queues_;
    std::deque<std::string> turns_; // keys with a job waiting that may run now
    std::size_t queued_ = 0;
    bool exclusive_ = false; // several connections: one job per key at a time
    bool stopping_ = false;
    std::chrono::milliseconds purgeInterval_;
    std::vector<std::unique_ptr<Store>> stores_;
    std::vector<SizedThread> threads_;
    StoreHealth health_;

    std::mutex flushMutex_;
    std::condition_variable flushWake_;
    std::vector<Completion> committed_; // committed, waiting for the flush
    bool flushStopping_ = false;
    std::vector<SizedThread> flushers_;
};

} // namespace thrumlet::server
