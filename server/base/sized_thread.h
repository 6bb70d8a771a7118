// SPDX-License-Identifier: MIT
#pragma once
// A joinable thread with a stack size of our choosing, so the server does not depend on the
// stack limit of whatever container or unit started it.
#include <cstddef>
#include <functional>
#include <pthread.h>

namespace thrumlet::server {

constexpr std::size_t serverThreadStackBytes = 2 * 1024 * 1024;

class SizedThread {
public:
    // Throws std::system_error when the thread cannot be started.
    explicit SizedThread(std::function<void()> body,
                         std::size_t stackBytes = serverThreadStackBytes);
    ~SizedThread();
    SizedThread(SizedThread&& other) noexcept;
    SizedThread& operator=(SizedThread&&) = delete;
    SizedThread(const SizedThread&) = delete;
    SizedThread& operator=(const SizedThread&) = delete;

    bool joinable() const { return started_; }
    void join();

private:
    pthread_t thread_{};
    bool started_ = false;
};

} // namespace thrumlet::server
