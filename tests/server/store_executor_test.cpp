// SPDX-License-Identifier: MIT
#include "store/store_executor.h"

#include <atomic>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace thrumlet::server;

TEST(StoreExecutor, RunsJobsOffTheCallerAndCompletesThemAfterTheCommit) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("thrumlet-executor-" + std::to_string(::getpid()) + ".sqlite3");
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
                for (int i = 0; i < jobs / 4; ++i)
                    executor.post([&, t, i](Store& store) -> StoreExecutor::Completion {
                        EXPECT_NE(std::this_thread::get_id(), caller);
                        store.sendThump("EXECUTOR", "s" + std::to_string(t), "S",
                                        std::to_string(i));
                        return [&](bool ok) {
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
    EXPECT_EQ(openSqliteStore(path.string(), {})->takeThumps("EXECUTOR", "reader").size(),
              static_cast<std::size_t>(jobs));
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix);
}
