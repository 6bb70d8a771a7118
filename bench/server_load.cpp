// SPDX-License-Identifier: MIT
// Load on loopback: held connections and fan-out for thrumlet-server and the brokers it is
// compared with, doorbell latency and mailbox throughput for thrumlet-server alone. Every
// mode is bounded in count and time and ends by itself.

// clang-format off
#include <utility> // first: Boost 1.74's awaitable.hpp uses std::exchange without it
// clang-format on

#include "broker_client.h"
#include "load_settings.h"
#include "relay/reconnect_backoff.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using net::use_awaitable;

namespace {

using bench::Settings;
using Socket = websocket::stream<beast::tcp_stream>;

// Connects from the given local address and then does the WebSocket handshake on the same
// connection. A failure leaves the co_await as an exception: stormClient catches it and tries
// again, while in the doorbell mode it ends the coroutine that asked for the socket. Port 0 stands
// for settings.port, so an unset receiverPort puts the receiver on the senders' node.
net::awaitable<std::unique_ptr<Socket>>
openSocket(const Settings& settings, const std::string& from, unsigned short port = 0) {
    auto executor = co_await net::this_coro::executor;
    tcp::socket raw(executor);
    raw.open(tcp::v4());
    raw.set_option(net::socket_base::reuse_address(true));
    // Port 0 lets the kernel pick a free local port. TCP tells connections apart by the address
    // and port of both ends, so with one fixed server endpoint a single source address can hold
    // fewer than 65536 of them. That is why storm spreads its clients over several addresses.
    raw.bind(tcp::endpoint(net::ip::make_address(from), 0));
    co_await raw.async_connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), port != 0 ? port : settings.port),
        use_awaitable);
    // Turns off Nagle's algorithm, which could hold back a small frame until earlier data is
    // acknowledged and so add to the measured times.
    raw.set_option(tcp::no_delay(true));
    auto socket = std::make_unique<Socket>(std::move(raw));
    co_await socket->async_handshake(
        "127.0.0.1", "/realtime/v1/websocket?apikey=" + settings.key + "&vsn=1.0.0", use_awaitable);
    co_return socket;
}

// Builds the frame that has to go out first on a new socket. Its ref is fixed at "1", and
// stormClient recognises the reply by that value, so the two must change together. With self false
// the server is asked not to send a client's own broadcasts back to it.
std::string joinFrame(const std::string& topic, const std::string& key, bool self = false) {
    return nlohmann::json{
        {"topic", topic},
        {"event", "phx_join"},
        {"payload", {{"config", {{"broadcast", {{"self", self}}}, {"presence", {{"key", key}}}}}}},
        {"ref", "1"}}
        .dump();
}

// --- HTTP calls -----------------------------------------------------------------------

class RpcConnection {
public:
    // Keeps one HTTP connection for a series of calls, so that a run measures the calls and not
    // repeated TCP connects. The settings are held by reference and must outlive the object. Calls
    // must not overlap, because they share the stream and the read buffer; give every concurrent
    // client its own instance.
    explicit RpcConnection(const Settings& settings) : settings_(settings) {}

    // Returns the HTTP status and, if asked, the body through answer. Both parameters are
    // references, so co_await the call in the expression that makes it: the temporary string built
    // from a literal such as "send_thump" lives only until that expression ends.
    net::awaitable<unsigned> call(const std::string& function, const nlohmann::json& body,
                                  std::string* answer = nullptr) {
        // The first call connects, since a constructor cannot co_await. Later calls find the
        // stream set and reuse it.
        if (!stream_) {
            stream_ = std::make_unique<beast::tcp_stream>(co_await net::this_coro::executor);
            co_await stream_->async_connect(
                tcp::endpoint(net::ip::make_address("127.0.0.1"), settings_.port), use_awaitable);
            stream_->socket().set_option(tcp::no_delay(true));
        }
        // Version 11 means HTTP/1.1, where a connection stays open after the response unless one
        // side asks to close it. The reuse of stream_ relies on this.
        http::request<http::string_body> request{http::verb::post, "/rest/v1/rpc/" + function, 11};
        request.set(http::field::host, "127.0.0.1");
        request.set("apikey", settings_.key);
        request.set(http::field::content_type, "application/json");
        request.body() = body.dump();
        // Sets Content-Length from the body, so it has to come after the body is assigned.
        request.prepare_payload();
        co_await http::async_write(*stream_, request, use_awaitable);
        http::response<http::string_body> response;
        // The buffer is a member because a read may take in bytes beyond the end of this response;
        // they must still be there for the next read. The response object, in contrast, has to be
        // a fresh one for every read.
        co_await http::async_read(*stream_, buffer_, response, use_awaitable);
        if (answer)
            *answer = response.body();
        co_return response.result_int();
    }

private:
    const Settings& settings_;
    std::unique_ptr<beast::tcp_stream> stream_;
    beast::flat_buffer buffer_;
};

// --- doorbell latency -------------------------------------------------------------------

struct Doorbell {
    // Shared by the senders and the receiver, with one slot per thump in both vectors. A sender
    // fills started[i] before its call, and the receiver fills latencyMs[i] when broadcast i
    // arrives. Both vectors must be sized to the total beforehand, as the slots are written
    // without a bounds check.
    std::vector<Clock::time_point> started;
    std::vector<double> latencyMs;
    std::atomic<int> received{0};
    std::atomic<int> failed{0};
};

// The index travels in the inner payload as "i". It is the only link between an arriving broadcast
// and its start time, and receiveBells reads it back from the same path.
std::string broadcastFrame(const std::string& topic, int index) {
    return nlohmann::json{
        {"topic", topic},
        {"event", "broadcast"},
        {"payload", {{"type", "broadcast"}, {"event", "thump"}, {"payload", {{"i", index}}}}},
        {"ref", std::to_string(index)}}
        .dump();
}

// Takes the socket by reference: runDoorbell owns it and keeps it open after this coroutine
// returns. Failed thumps count towards the total because they are never broadcast, so waiting for
// received alone to reach it would not end.
net::awaitable<void> receiveBells(std::unique_ptr<Socket>& socket, Doorbell& bells, int total) {
    beast::flat_buffer buffer;
    while (bells.received + bells.failed < total) {
        buffer.clear();
        co_await socket->async_read(buffer, use_awaitable);
        const auto message = nlohmann::json::parse(beast::buffers_to_string(buffer.data()));
        // Passes over other events, among them the reply to the receiver's own join, which
        // runDoorbell does not wait for.
        if (message["event"] != "broadcast")
            continue;
        const int index = message["payload"]["payload"]["i"];
        bells.latencyMs[static_cast<std::size_t>(index)] =
            std::chrono::duration<double, std::milli>(
                Clock::now() - bells.started[static_cast<std::size_t>(index)])
                .count();
        ++bells.received;
    }
}

// One of several senders that share a single timetable. Thump i is due at begin + i * interval,
// and lane n takes n, n + clients, n + 2 * clients and so on. At 1000 per second with 8 clients,
// lane 3 sends thumps 3, 11 and 19 at 3, 11 and 19 ms after begin.
net::awaitable<void> ringBells(const Settings& settings, int lane, Doorbell& bells, int total,
                               Clock::time_point begin) {
    const std::string topic = "realtime:thrumlet-BENCHDOOR";
    auto socket = co_await openSocket(settings, "127.0.0.1");
    co_await socket->async_write(net::buffer(joinFrame(topic, "sender-" + std::to_string(lane))),
                                 use_awaitable);
    beast::flat_buffer buffer;
    co_await socket->async_read(buffer, use_awaitable); // join reply
    RpcConnection rpc(settings);
    net::steady_timer timer(co_await net::this_coro::executor);
    // The rate is clamped to 1..20000 in main, so the division is defined and the interval lies
    // between 1 s and 50 µs.
    const auto interval = std::chrono::nanoseconds(1'000'000'000LL / settings.rate);
    for (int index = lane; index < total; index += settings.clients) {
        // The due time is absolute, not counted from the previous call, so delays do not add up. A
        // lane that is behind finds the time already past and goes on without waiting.
        timer.expires_at(begin + interval * index);
        co_await timer.async_wait(use_awaitable);
        // Stamped after the wait and before the call, so the latency covers send_thump and the
        // broadcast that follows it.
        bells.started[static_cast<std::size_t>(index)] = Clock::now();
        // Bodies are built outside co_await: g++ 12 mishandles braced lists there.
        nlohmann::json body = nlohmann::json::object();
        body["p_code"] = "BENCHDOOR";
        body["p_sender"] = "sender-" + std::to_string(lane);
        body["p_from"] = "Bench";
        body["p_pattern"] = "tap";
        const unsigned status = co_await rpc.call("send_thump", body);
        // A refused thump is not broadcast. Its latency stays at -1, which leaves it out of the
        // percentiles and makes the run return 1.
        if (status != 204) {
            ++bells.failed;
            continue;
        }
        co_await socket->async_write(net::buffer(broadcastFrame(topic, index)), use_awaitable);
    }
    // Keep the socket open until the receiver is done; the server reads our frames.
    while (bells.received + bells.failed < total &&
           Clock::now() < begin + interval * total + std::chrono::seconds(10)) {
        timer.expires_after(std::chrono::milliseconds(50));
        co_await timer.async_wait(use_awaitable);
    }
}

// Takes a copy because it sorts. The rank is rounded down without interpolation: for 1000 values,
// 0.99 * 999 = 989.01 picks index 989, and a fraction of 1.0 picks the largest. No values give 0,
// so a run that received nothing prints 0.00 ms.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

// Runs the receiver and all senders on one thread, so both ends of a latency are read from the
// same clock. Returns 0 only if every thump arrived.
int runDoorbell(const Settings& settings) {
    net::io_context io;
    const int total = settings.rate * settings.seconds;
    Doorbell bells;
    bells.started.resize(static_cast<std::size_t>(total));
    // -1 marks a thump that has not arrived; a real latency cannot be negative on a steady clock.
    bells.latencyMs.assign(static_cast<std::size_t>(total), -1);
    std::unique_ptr<Socket> receiver;
    net::co_spawn(
        io,
        [&]() -> net::awaitable<void> {
            receiver = co_await openSocket(settings, "127.0.0.1", settings.receiverPort);
            co_await receiver->async_write(
                net::buffer(joinFrame("realtime:thrumlet-BENCHDOOR", "receiver")), use_awaitable);
            // The timetable starts half a second ahead so that the senders can connect and join,
            // and the receiver's join can take effect, before thump 0 is due.
            const auto begin = Clock::now() + std::chrono::milliseconds(500);
            for (int lane = 0; lane < settings.clients; ++lane)
                net::co_spawn(io, ringBells(settings, lane, bells, total, begin), net::detached);
            co_await receiveBells(receiver, bells, total);
        },
        net::detached);
    // Returns early once no work is left. The limit matters when a broadcast is lost, as the
    // receiver would otherwise wait in its read without end. The 30 s cover the senders' own grace
    // period of 10 s after the timetable.
    io.run_for(std::chrono::seconds(settings.seconds + 30));
    std::vector<double> measured;
    for (double value : bells.latencyMs)
        if (value >= 0)
            measured.push_back(value);
    std::printf("doorbell: %d thumps at %d/s over %d senders; received %zu, failed %d; "
                "send_thump + broadcast at the other member: p50 %.2f ms, p99 %.2f ms, "
                "max %.2f ms\n",
                total, settings.rate, settings.clients, measured.size(), bells.failed.load(),
                percentile(measured, 0.5), percentile(measured, 0.99), percentile(measured, 1.0));
    return measured.size() == static_cast<std::size_t>(total) ? 0 : 1;
}

// --- mailbox throughput -----------------------------------------------------------------

int runMailbox(const Settings& settings) {
    net::io_context io;
    std::atomic<long> pairs{0};
    std::atomic<long> errors{0};
    const auto begin = Clock::now();
    const auto end = begin + std::chrono::seconds(settings.seconds);
    for (int client = 0; client < settings.clients; ++client) {
        // The client number is captured by value. The coroutines first run inside run_for, when
        // the loop variable is gone.
        net::co_spawn(
            io,
            [&, client]() -> net::awaitable<void> {
                RpcConnection rpc(settings);
                // Gives every client a mailbox of its own within the run, so none takes another's
                // thumps. With tag "0", client 3 uses BENCHMAIL03.
                const std::string code = "BENCHMAIL" + settings.tag + std::to_string(client);
                while (Clock::now() < end) {
                    std::string answer;
                    nlohmann::json send = nlohmann::json::object();
                    send["p_code"] = code;
                    send["p_sender"] = "a";
                    send["p_from"] = "A";
                    send["p_pattern"] = "tap";
                    nlohmann::json take = nlohmann::json::object();
                    take["p_code"] = code;
                    take["p_me"] = "b";
                    const unsigned sent = co_await rpc.call("send_thump", send);
                    const unsigned taken = co_await rpc.call("take_thumps", take, &answer);
                    // An empty JSON array "[]" is two characters long. A longer answer shows that
                    // something was taken, as it must be right after a thump was sent.
                    if (sent == 204 && taken == 200 && answer.size() > 2)
                        ++pairs;
                    else
                        ++errors;
                }
            },
            net::detached);
    }
    io.run_for(std::chrono::seconds(settings.seconds + 30));
    // Measured to the real finish, because pairs begun just before the end still complete and are
    // counted.
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    std::printf("mailbox: %d clients, %ld send_thump + take_thumps pairs in %.1f s = %.0f pairs/s "
                "(%ld errors)\n",
                settings.clients, pairs.load(), elapsed, static_cast<double>(pairs) / elapsed,
                errors.load());
    return errors == 0 ? 0 : 1;
}

// --- reconnect storm ----------------------------------------------------------------------

// Every client's attempts and joins, seconds since the start, on the one load thread.
struct StormLog {
    Clock::time_point begin = Clock::now();
    // Plain vectors and counters are enough here, since coroutines on one thread change over only
    // at a co_await. The field joined equals the number of lastJoin entries that are not -1;
    // change the two together.
    std::vector<double> attempts;
    std::vector<double> joins;
    std::vector<double> lastJoin; // per client, -1 while not joined
    std::optional<double> firstLoss;
    int joined = 0;

    double now() const { return std::chrono::duration<double>(Clock::now() - begin).count(); }
};

// One client that reconnects as the app does: after 3 s every time (as before), or by the
// app's own backoff with jitter.
net::awaitable<void> stormClient(const Settings& settings, int index, StormLog& log,
                                 Clock::time_point end) {
    // A fixed seed per client makes the jitter the same from run to run, yet different between
    // clients, which is what spreads them out.
    std::mt19937 random(static_cast<unsigned>(index) * 7919u + 1u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const thrumlet::ReconnectBackoff backoff;
    int failures = 0;
    net::steady_timer timer(co_await net::this_coro::executor);
    // Two clients share a topic: 0 and 1 join STORM0, 2 and 3 join STORM1.
    const std::string topic = "realtime:thrumlet-STORM" + std::to_string(index / 2);
    const auto slot = static_cast<std::size_t>(index);
    while (Clock::now() < end) {
        log.attempts.push_back(log.now());
        try {
            auto socket = co_await openSocket(settings, sourceAddress(settings, index));
            co_await socket->async_write(
                net::buffer(joinFrame(topic, "storm-" + std::to_string(index))), use_awaitable);
            beast::flat_buffer buffer;
            for (;;) {
                buffer.clear();
                co_await socket->async_read(buffer, use_awaitable);
                // With the last argument false, malformed text gives a discarded value instead of
                // an exception. It is not an object, so the loop reads on.
                const auto frame =
                    nlohmann::json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
                if (frame.is_object() && frame.value("event", "") == "phx_reply" &&
                    frame.value("ref", "") == "1")
                    break;
            }
            // Reset only after the join reply, so a server that accepts connections but does not
            // answer joins still makes the delays grow.
            failures = 0;
            log.joins.push_back(log.now());
            log.lastJoin[slot] = log.now();
            ++log.joined;
            // Held until the server goes (the script starts it with a long idle limit).
            for (;;) {
                buffer.clear();
                co_await socket->async_read(buffer, use_awaitable);
            }
        } catch (const std::exception&) {
        }
        // C++ forbids co_await inside a catch handler, so the handler is empty and both the
        // bookkeeping and the wait follow it. The test tells a lost member from an attempt that
        // never got as far as joining; only the former changes joined and can set firstLoss.
        if (log.lastJoin[slot] >= 0) {
            --log.joined;
            log.lastJoin[slot] = -1;
            if (!log.firstLoss)
                log.firstLoss = log.now();
        }
        // The count is passed before it is raised, so the first retry after a lost membership uses
        // 0.
        const auto delay = settings.policy == "fixed" ? std::chrono::milliseconds(3000)
                                                      : backoff.delay(failures++, unit(random));
        timer.expires_after(delay);
        boost::system::error_code ignored;
        // The error goes into a variable because this wait is outside the try block, where an
        // exception would end the client.
        co_await timer.async_wait(net::redirect_error(use_awaitable, ignored));
    }
}

// Finds the largest number of events within any span shorter than one second, counting only times
// at or after from. A sliding window avoids the split that fixed one-second bins would make in a
// burst. For 5.0, 5.4, 5.9 and 6.2, the first three fit together; 6.2 pushes out 5.0, and the
// result is 3.
double peakPerSecond(const std::vector<double>& times, double from) {
    std::vector<double> after;
    std::copy_if(times.begin(), times.end(), std::back_inserter(after),
                 [from](double t) { return t >= from; });
    std::sort(after.begin(), after.end());
    std::size_t most = 0;
    for (std::size_t first = 0, last = 0; last < after.size(); ++last) {
        // Stops at first == last at the latest, where the difference is 0, so first cannot run
        // past last.
        while (after[last] - after[first] >= 1.0)
            ++first;
        most = std::max(most, last - first + 1);
    }
    return static_cast<double>(most);
}

// Expects the server to be restarted from outside while it runs. It waits for all clients to join,
// notes the first loss and then the moment when all are back. Returns 0 only if that moment came.
int runStorm(const Settings& settings) {
    net::io_context io;
    StormLog log;
    log.lastJoin.assign(static_cast<std::size_t>(settings.connections), -1);
    const auto end = Clock::now() + std::chrono::seconds(settings.seconds);
    for (int index = 0; index < settings.connections; ++index)
        net::co_spawn(io, stormClient(settings, index, log, end), net::detached);
    bool announced = false;
    std::optional<double> allBack;
    net::steady_timer watch(io);
    // Polls every 20 ms on the clients' own thread, so it needs no locks, and the times it notes
    // are up to about 20 ms late. It is a std::function because it re-arms itself by name; it and
    // the timer must live until run_for returns.
    std::function<void()> look = [&] {
        if (!announced && log.joined == settings.connections) {
            announced = true;
            std::printf("storm: all %d joined after %.1f s\n", settings.connections, log.now());
            // Output to a pipe is buffered in blocks, so without the flush a waiting script would
            // not see this line in time to restart the server.
            std::fflush(stdout);
        }
        // A client lowers joined and sets firstLoss with no co_await in between, so a full count
        // seen here after a loss means that the lost clients have joined again. Only the first
        // such moment is kept.
        if (log.firstLoss && !allBack && log.joined == settings.connections)
            allBack = log.now();
        if (Clock::now() < end) {
            watch.expires_after(std::chrono::milliseconds(20));
            watch.async_wait([&](const boost::system::error_code&) { look(); });
        }
    };
    look();
    // Clients that hold a connection never finish by themselves, so the time limit is what
    // normally ends the run. The extra 10 s let late reconnects finish.
    io.run_for(std::chrono::seconds(settings.seconds + 10));
    if (!log.firstLoss) {
        std::printf("storm: the server never went away\n");
        return 1;
    }
    const double lost = *log.firstLoss;
    // Leaves out the attempts of the initial ramp-up, which come before the first loss.
    const auto attemptsAfter = std::count_if(log.attempts.begin(), log.attempts.end(),
                                             [lost](double t) { return t >= lost; });
    std::printf("storm: %d clients, %s reconnects: after the restart a peak of %.0f connection "
                "attempts and %.0f joins in one second, %ld attempts in all; ",
                settings.connections, settings.policy.c_str(), peakPerSecond(log.attempts, lost),
                peakPerSecond(log.joins, lost), static_cast<long>(attemptsAfter));
    if (allBack)
        std::printf("all rejoined %.1f s after the first loss\n", *allBack - lost);
    else
        std::printf("%d of %d rejoined within the run\n", log.joined, settings.connections);
    return allBack ? 0 : 1;
}

} // namespace

// Exits with 2 for a wrong command line and otherwise with the chosen mode's own result.
int main(int argc, char** argv) {
    Settings settings;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << "usage: thrumlet-bench hold|fanout|doorbell|mailbox|storm [--port P] [--key K]"
                     " [--broker thrumlet|mosquitto|nchan] [--receiver-port P] [--connections N] "
                     "[--addresses N]"
                     " [--first-address N] [--seconds S] [--heartbeat S] [--measure S]"
                     " [--rate R] [--clients N] [--subscribers N] [--tag T] [--watch PIDS]"
                     " [--policy fixed|backoff]\n";
        return 2;
    }
    settings.mode = args[0];
    // Reads flags and values in pairs. A last flag without a value is ignored, and so is an
    // unknown flag together with its value.
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        const std::string& flag = args[i];
        const std::string& value = args[i + 1];
        // Maps the integer flags to the fields they set, so a new one needs just a line here and,
        // if it can do harm, a clamp below.
        const std::map<std::string, int*> numbers{{"--connections", &settings.connections},
                                                  {"--addresses", &settings.addresses},
                                                  {"--first-address", &settings.firstAddress},
                                                  {"--seconds", &settings.seconds},
                                                  {"--heartbeat", &settings.heartbeat},
                                                  {"--rate", &settings.rate},
                                                  {"--measure", &settings.measure},
                                                  {"--subscribers", &settings.subscribers},
                                                  {"--clients", &settings.clients}};
        if (flag == "--receiver-port")
            settings.receiverPort = static_cast<unsigned short>(std::stoi(value));
        else if (flag == "--port")
            settings.port = static_cast<unsigned short>(std::stoi(value));
        else if (flag == "--key")
            settings.key = value;
        else if (flag == "--tag")
            settings.tag = value;
        else if (flag == "--broker")
            settings.broker = value;
        else if (flag == "--watch")
            settings.watch = value;
        else if (flag == "--policy")
            settings.policy = value;
        else if (const auto found = numbers.find(flag); found != numbers.end())
            *found->second = std::stoi(value);
    }
    // Bounds: the load never outlives a few minutes.
    settings.seconds = std::clamp(settings.seconds, 1, 300);
    settings.connections = std::clamp(settings.connections, 1, 19000);
    // The lower bounds of 1 matter as much as the upper ones: rate is a divisor in ringBells,
    // clients is its loop step, and addresses is the modulus in sourceAddress. With seconds at
    // most 300, rate * seconds stays within 6,000,000, which fits an int and sizes the doorbell's
    // vectors.
    settings.rate = std::clamp(settings.rate, 1, 20000);
    settings.clients = std::clamp(settings.clients, 1, 256);
    settings.addresses = std::clamp(settings.addresses, 1, 19000);
    settings.subscribers = std::clamp(settings.subscribers, 1, 1000);
    settings.measure = std::clamp(settings.measure, 1, 120);
    if (!bench::brokerNamed(settings.broker)) {
        std::cerr << "unknown broker " << settings.broker << "\n";
        return 2;
    }
    if (settings.mode == "hold")
        return bench::runHold(settings);
    if (settings.mode == "fanout")
        return bench::runFanout(settings);
    if (settings.mode == "doorbell")
        return runDoorbell(settings);
    if (settings.mode == "mailbox")
        return runMailbox(settings);
    if (settings.mode == "storm")
        return runStorm(settings);
    std::cerr << "unknown mode " << settings.mode << "\n";
    return 2;
}
