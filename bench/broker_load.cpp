// SPDX-License-Identifier: MIT
// The loads that every broker gets alike: many held, heartbeating sockets, and fan-out of a
// steady message rate from one publisher to some subscribers.
#include "broker_client.h"
#include "load_settings.h"
#include "process_watch.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace bench {
namespace {

namespace net = boost::asio;
using net::use_awaitable;
using Clock = std::chrono::steady_clock;

// The broker's name must be one that brokerNamed() knows, as the result is dereferenced unchecked.
BrokerAddress addressOf(const Settings& settings) {
    return BrokerAddress{*brokerNamed(settings.broker), settings.port, settings.key};
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- held sockets ---------------------------------------------------------------------

struct HoldCounters {
    // Written on the io_context's thread and read by the reporter's, hence atomic. Joined is never
    // lowered, so a socket lost later counts as both joined and dropped.
    std::atomic<int> joined{0};
    std::atomic<int> refused{0};
    std::atomic<int> dropped{0};
    std::atomic<int> answered{0}; // sockets whose keep-alives were answered
};

// Runs detached, so settings and counters, held by reference, must outlive the io_context's run.
net::awaitable<void> holdOne(const Settings& settings, int index, HoldCounters& counters) {
    std::unique_ptr<BrokerSocket> socket;
    try {
        // The index gives each socket its own topic and client id. An MQTT broker disconnects an
        // existing client when another connects with the same id. The temporary strings last until
        // the awaited open() is finished.
        socket =
            co_await BrokerSocket::open(addressOf(settings), sourceAddress(settings, index),
                                        "bench-" + settings.tag + "-" + std::to_string(index),
                                        "device-" + settings.tag + "-" + std::to_string(index));
    } catch (const std::exception&) {
        // Covers a failed connection, a failed upgrade and a refused join alike. openAll() counts
        // on exactly one of joined and refused rising per socket.
        ++counters.refused;
        co_return;
    }
    ++counters.joined;
    net::steady_timer timer(co_await net::this_coro::executor);
    bool answered = false;
    try {
        for (;;) {
            // The first keep-alive comes one full interval after joining, and each later interval
            // starts at the previous answer. With mosquitto the interval has to suit the 60 s
            // announced in the CONNECT packet.
            timer.expires_after(std::chrono::seconds(settings.heartbeat));
            co_await timer.async_wait(use_awaitable);
            co_await socket->keepAlive();
            co_await socket->next(true);
            if (!answered)
                ++counters.answered;
            answered = true;
        }
    } catch (const std::exception&) {
        // Only an exception leaves the loop. Stopping the io_context merely leaves the coroutine
        // suspended, so the end of a run adds no drops.
        ++counters.dropped;
    }
}

// Sockets open a few hundred at a time, as clients coming back after a restart would,
// rather than all in one burst that only measures the listen backlog.
net::awaitable<void> openAll(const Settings& settings, HoldCounters& counters) {
    constexpr int opening = 256;
    net::steady_timer pause(co_await net::this_coro::executor);
    for (int i = 0; i < settings.connections; ++i) {
        // What was started minus what has settled is still opening: at i = 300 with 40 joined and
        // 4 refused that is 256, so it waits for one more to settle. Refusals must count, or each
        // would hold its place for good.
        while (i - counters.joined - counters.refused >= opening) {
            // A timer rather than a sleep, because the opening sockets need this same thread to
            // make progress.
            pause.expires_after(std::chrono::milliseconds(1));
            co_await pause.async_wait(use_awaitable);
        }
        net::co_spawn(co_await net::this_coro::executor, holdOne(settings, i, counters),
                      net::detached);
    }
}

} // namespace

// This thread runs the sockets while the reporter thread waits, measures and finally stops them.
int runHold(const Settings& settings) {
    const ProcessWatch watch(settings.watch);
    // Taken before the first socket opens, as the baseline for the memory per socket.
    const long residentBefore = watch.residentKiB();
    net::io_context io;
    HoldCounters counters;
    const auto start = Clock::now();
    net::co_spawn(io, openAll(settings, counters), net::detached);
    std::thread reporter([&] {
        const auto end = start + std::chrono::seconds(settings.seconds);
        // Ends once each socket has joined or been refused, or when the time is up, whichever is
        // first.
        while (counters.joined + counters.refused < settings.connections && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double openSeconds = secondsSince(start);
        std::printf("hold %s: all %d connected after %.1f s (%d joined, %d refused)\n",
                    settings.tag.c_str(), settings.connections, openSeconds, counters.joined.load(),
                    counters.refused.load());
        std::fflush(stdout);
        // With processes to watch, the run's length from here is two seconds plus the measuring
        // time; otherwise the sockets are held until the end set above.
        if (!watch.empty()) {
            // Lets the work of opening die down, so that the figures show the cost of holding.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            const long residentHolding = watch.residentKiB();
            const double cpuBefore = watch.cpuSeconds();
            std::this_thread::sleep_for(std::chrono::seconds(settings.measure));
            const double cpu = watch.cpuSeconds() - cpuBefore;
            // At least one, so that a run in which nothing joined doesn't divide by zero. Growth
            // from 20000 to 70000 KiB over 10000 sockets gives 5.00 each.
            const int joined = std::max(counters.joined.load(), 1);
            std::printf("hold %s %s: open_s %.2f rss_kib %ld -> %ld per_socket_kib %.2f "
                        "cpu_percent %.2f\n",
                        settings.broker.c_str(), settings.tag.c_str(), openSeconds, residentBefore,
                        residentHolding,
                        static_cast<double>(residentHolding - residentBefore) / joined,
                        100 * cpu / settings.measure);
        } else {
            std::this_thread::sleep_until(end);
        }
        // Held sockets loop without end, so run() below would not return by itself while any
        // remain.
        io.stop();
    });
    io.run();
    // The reporter uses this function's locals by reference and has to finish before they go.
    reporter.join();
    std::printf("hold %s: joined %d, refused %d, dropped %d, keep-alives answered on %d\n",
                settings.tag.c_str(), counters.joined.load(), counters.refused.load(),
                counters.dropped.load(), counters.answered.load());
    return 0;
}

// --- fan-out ----------------------------------------------------------------------------

namespace {

// Finds the time stamp inside whatever the broker wraps around the body, such as thrumlet's JSON
// frame.
constexpr std::string_view stampMark = "@@";

// A steady clock's readings can be compared here because publisher and subscribers share one
// process.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The received count repeats the vector's size in a form the main thread may poll while the vector
// is still growing. The vector itself is read only after the threads are joined.
struct Subscription {
    std::vector<double> latencyMs; // touched by the subscriber's thread only
    std::atomic<std::size_t> received{0};
    std::atomic<bool> failed{false};
};

net::awaitable<void> subscribe(const Settings& settings, int index, Subscription& subscription,
                               std::atomic<int>& ready, std::atomic<bool>& done) {
    std::unique_ptr<BrokerSocket> socket;
    try {
        socket = co_await BrokerSocket::open(addressOf(settings), sourceAddress(settings, index),
                                             "fanout", "subscriber-" + std::to_string(index));
    } catch (const std::exception&) {
        // A failed subscriber still counts as ready, or runFanout() would wait for it forever. The
        // flag is set first, so it is already visible when the count rises.
        subscription.failed = true;
        ++ready;
        co_return;
    }
    ++ready;
    const auto expected = static_cast<std::size_t>(settings.rate * settings.seconds);
    try {
        // The done flag is seen only between messages; a subscriber waiting inside next() is ended
        // by stopping its io_context.
        while (subscription.latencyMs.size() < expected && !done) {
            const std::string message = co_await socket->next();
            const auto mark = message.find(stampMark);
            if (mark == std::string::npos)
                continue;
            // Parsing stops at the semicolon, so the JSON behind it does no harm. A stamp of
            // 5000000000 read at 5002500000 gives 2.5 ms.
            const auto sent = std::stoll(message.substr(mark + stampMark.size()));
            subscription.latencyMs.push_back(static_cast<double>(nowNs() - sent) / 1e6);
            ++subscription.received;
        }
    } catch (const std::exception&) {
        // An error after the run is declared done is part of shutting down, not a failure.
        subscription.failed = !done;
    }
    socket->close();
}

net::awaitable<void> publishAll(const Settings& settings, Clock::time_point begin) {
    auto publisher =
        co_await BrokerSocket::open(addressOf(settings), "127.0.0.1", "fanout", "publisher", true);
    net::steady_timer timer(co_await net::this_coro::executor);
    // The rate must be above zero. At 200 a second the interval is 5 ms, so message 3 is due 15 ms
    // after the beginning.
    const auto interval = std::chrono::nanoseconds(1'000'000'000LL / settings.rate);
    const int total = settings.rate * settings.seconds;
    for (int index = 0; index < total; ++index) {
        // Counted from the beginning, not from the last send, so delays don't add up: an overdue
        // timer fires at once and the publisher catches up.
        const auto due = begin + interval * index;
        timer.expires_at(due);
        co_await timer.async_wait(use_awaitable);
        // Stamped with the time it was due, so that a late publisher counts as latency.
        const std::string body =
            std::string(stampMark) +
            std::to_string(
                std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch())
                    .count()) +
            ";";
        co_await publisher->publish(body);
    }
    // The connection stays up a second longer, as close() cuts it without a handshake.
    timer.expires_after(std::chrono::seconds(1));
    co_await timer.async_wait(use_awaitable);
    publisher->close();
}

// Expects ascending order and rounds the position down: for 200 values, 0.99 gives 197.01 and so
// index 197, the third largest. A fraction of 1.0 gives the maximum; no values give 0.
double percentile(std::vector<double>& sorted, double fraction) {
    if (sorted.empty())
        return 0;
    return sorted[static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1))];
}

} // namespace

int runFanout(const Settings& settings) {
    // Subscribers spread over a few threads so that the load generator keeps up.
    constexpr int readerThreads = 4;
    const ProcessWatch watch(settings.watch);
    // Held by pointer because an io_context can be neither copied nor moved when the vector grows.
    std::vector<std::unique_ptr<net::io_context>> readers;
    for (int i = 0; i < readerThreads; ++i)
        readers.push_back(std::make_unique<net::io_context>());
    // Created at full size, since the atomics can't be moved and the coroutines keep references to
    // the elements.
    std::vector<Subscription> subscriptions(static_cast<std::size_t>(settings.subscribers));
    std::atomic<int> ready{0};
    std::atomic<bool> done{false};
    // Spawned before the threads start, because run() returns at once on a context without work.
    // Each context has one thread, so its subscribers never run in parallel with each other.
    for (int i = 0; i < settings.subscribers; ++i)
        net::co_spawn(
            *readers[static_cast<std::size_t>(i % readerThreads)],
            subscribe(settings, i, subscriptions[static_cast<std::size_t>(i)], ready, done),
            net::detached);
    std::vector<std::thread> threads;
    for (auto& reader : readers)
        threads.emplace_back([&reader] { reader->run(); });
    while (ready < settings.subscribers)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The half second lets the publisher connect before its first message is due; if that takes
    // longer, the delay shows up as latency.
    const auto begin = Clock::now() + std::chrono::milliseconds(500);
    const double cpuBefore = watch.cpuSeconds();
    net::io_context publishing;
    net::co_spawn(publishing, publishAll(settings, begin), net::detached);
    // Blocks until publishAll() has sent everything and closed its socket.
    publishing.run();
    // Messages still on their way get a few seconds to arrive.
    const auto expected = static_cast<std::size_t>(settings.rate * settings.seconds);
    const auto drainEnd = Clock::now() + std::chrono::seconds(5);
    auto allIn = [&] {
        // Failed subscribers are passed over so that they don't use up the whole drain time.
        return std::all_of(subscriptions.begin(), subscriptions.end(),
                           [&](const auto& s) { return s.failed || s.received >= expected; });
    };
    while (!allIn() && Clock::now() < drainEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double cpuSeconds = watch.cpuSeconds() - cpuBefore;
    const double elapsed = secondsSince(begin);
    // The order matters: done is set before the contexts stop, and the latencies are touched only
    // once the threads are joined.
    done = true;
    for (auto& reader : readers)
        reader->stop();
    for (auto& thread : threads)
        thread.join();
    std::vector<double> latencies;
    std::size_t failed = 0;
    for (const auto& subscription : subscriptions) {
        latencies.insert(latencies.end(), subscription.latencyMs.begin(),
                         subscription.latencyMs.end());
        failed += subscription.failed ? 1 : 0;
    }
    std::sort(latencies.begin(), latencies.end());
    // Includes the share of failed subscribers, so one that missed messages makes the run
    // incomplete. Ten a second for 5 s to 20 subscribers is 1000.
    const std::size_t wanted = expected * subscriptions.size();
    // Kept up: every message arrived, none later than a second.
    const bool keptUp = latencies.size() == wanted && percentile(latencies, 1.0) < 1000;
    std::printf("fanout %s %d: delivered %zu of %zu p50_ms %.3f p99_ms %.3f max_ms %.1f "
                "cpu_percent %.1f kept_up %s failed_subscribers %zu\n",
                settings.broker.c_str(), settings.subscribers, latencies.size(), wanted,
                percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1.0),
                100 * cpuSeconds / elapsed, keptUp ? "yes" : "no", failed);
    // Reports completeness only: a run that delivered everything but too late prints kept_up no
    // and still returns 0.
    return latencies.size() == wanted ? 0 : 1;
}

} // namespace bench
