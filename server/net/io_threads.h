// SPDX-License-Identifier: MIT
#pragma once
// The server's I/O threads, each with an io_context of its own. A connection lives on one
// of them from accept to close, so its handlers never need a strand, and work for it from
// elsewhere wakes exactly that thread.
#include "core/lane.h"

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <vector>

namespace thrumlet::server {

class IoThreads {
public:
    explicit IoThreads(std::size_t count);
    IoThreads(const IoThreads&) = delete;
    IoThreads& operator=(const IoThreads&) = delete;

    // The first thread's context also runs the listener, signals and timers.
    boost::asio::io_context& first() { return lanes_.front()->io; }
    // Round robin over the threads, for the next accepted connection.
    boost::asio::io_context& next();
    // The lane whose context runs the executor, or none.
    Lane* laneOf(const boost::asio::any_io_executor& executor);
    // Runs every context on a thread of its own; returns when all have stopped.
    void run();
    void stop();

private:
    struct IoLane final : Lane {
        void post(std::function<void()> work) override;
        // Not the one-thread hint: with it, work a thread posts to itself waits in a private
        // queue until its current handler ends, behind work other threads posted meanwhile,
        // and a joiner's presence_state could arrive after a later presence_diff.
        boost::asio::io_context io;
        boost::asio::executor_work_guard<boost::asio::io_context::executor_type> busy{
            io.get_executor()};
    };
    std::vector<std::unique_ptr<IoLane>> lanes_;
    std::atomic<std::size_t> nextLane_{0};
};

} // namespace thrumlet::server
