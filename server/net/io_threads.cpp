// SPDX-License-Identifier: MIT
#include "net/io_threads.h"

#include "base/sized_thread.h"

#include <algorithm>
#include <boost/asio/post.hpp>

namespace thrumlet::server {

namespace net = boost::asio;

IoThreads::IoThreads(std::size_t count) {
    // A count of 0 still makes one lane, because first() takes the front element and next()
    // divides by the number of lanes.
    for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i)
        lanes_.push_back(std::make_unique<IoLane>());
}

void IoThreads::IoLane::post(std::function<void()> work) {
    net::post(io, std::move(work));
}

net::io_context& IoThreads::next() {
    // The counter only grows and is reduced at use: with 3 lanes, successive calls give lanes 0,
    // 1, 2, 0.
    return lanes_[nextLane_++ % lanes_.size()]->io;
}

Lane* IoThreads::laneOf(const net::any_io_executor& executor) {
    const auto& context = net::query(executor, net::execution::context);
    // Contexts are matched by address, so an executor of some other io_context finds no lane.
    for (const auto& lane : lanes_)
        if (&lane->io == &context)
            return lane.get();
    return nullptr;
}

void IoThreads::run() {
    // The calling thread only waits: its stack size is whatever the caller's limit gave it.
    std::vector<SizedThread> threads;
    // Each lane's work guard keeps its run() from returning while idle, so the joins below wait
    // until stop().
    for (const auto& lane : lanes_)
        threads.emplace_back([&io = lane->io] { io.run(); });
    for (auto& thread : threads)
        thread.join();
}

void IoThreads::stop() {
    for (const auto& lane : lanes_)
        lane->io.stop();
}

} // namespace thrumlet::server
