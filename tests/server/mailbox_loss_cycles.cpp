// SPDX-License-Identifier: MIT
#include "mailbox_loss_cycles.h"

#include "server_process.h"
#include "test_client.h"

#include <atomic>
#include <csignal>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

namespace thrumlet::server {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Runs a real server process, loses answers on purpose and counts the thumps that readers never
// got. In runKillCycles a sender thread and several reader threads keep calling while the main
// thread kills and restarts the server; in runResetCycles one thread sends a thump, loses one
// answer to it and reads again. Both collect what arrived through Reader::read and compare it with
// what was sent. A request that throws comes back as an empty HttpResult, so the loops carry on
// through an outage.
HttpResult call(unsigned short port, const std::string& function, const json& body) {
    try {
        return httpPost(port, "/rest/v1/rpc/" + function, body.dump(),
                        {{"apikey", THRUMLET_DEFAULT_KEY}});
    } catch (const std::exception&) {
        return {}; // the server is down between a kill and its restart
    }
}

struct Reader {
    std::string code;
    std::string device;
    std::map<std::string, int> felt; // pattern -> times handed on
    // Kept across reads, so that a row given again later is told from a new one by its id.
    std::set<std::int64_t> seen;
    int recognisedRepeats = 0;

    // One read; true when the mailbox answered with no rows.
    bool read(unsigned short port, MailboxReading reading) {
        const json who{{"p_code", code}, {"p_me", device}};
        const bool taking = reading == MailboxReading::take;
        const HttpResult answer = call(port, taking ? "take_thumps" : "peek_thumps", who);
        // A failed read looks the same as one that brought rows, so a caller waiting for an empty
        // mailbox tries again.
        if (answer.status != 200)
            return false;
        const json rows = json::parse(answer.body);
        std::vector<std::int64_t> ids;
        for (const json& row : rows) {
            const auto id = row.at("id").get<std::int64_t>();
            ids.push_back(id);
            // The id of a repeat is already in ids by now, so a row whose earlier acknowledgement
            // got lost is acknowledged once more, though not counted as felt again.
            if (!seen.insert(id).second) {
                ++recognisedRepeats;
                continue;
            }
            ++felt[row.at("pattern").get<std::string>()];
        }
        // Acknowledged only after the rows are counted: a kill in between can cause a repeat but
        // not a loss. The result is ignored, since a row that comes back is caught by seen.
        if (!taking && !ids.empty()) {
            json acknowledgement = who;
            acknowledgement["p_ids"] = ids;
            call(port, "ack_thumps", acknowledgement);
        }
        return rows.empty();
    }
};

} // namespace

KillCycleReport runKillCycles(const std::vector<std::string>& storeArguments,
                              MailboxReading reading, int cycles, int readerCount) {
    std::vector<std::string> arguments = storeArguments;
    for (const char* flag : {"--rpc-per-minute", "--max-connections-per-ip"})
        arguments.insert(arguments.end(), {flag, "1000000"});
    auto server = std::make_unique<ServerProcess>(arguments);
    // Threads load the port anew for each call, because a restarted server may listen on another
    // one.
    std::atomic<unsigned short> port = server->port();
    std::atomic<bool> running = true;
    // A code of each kind, so that both can run against one database.
    const std::string code = reading == MailboxReading::take ? "KILLTAKE" : "KILLPEEK";

    std::mutex acknowledgedMutex;
    std::vector<std::string> acknowledged;
    std::thread sender([&] {
        for (int n = 0; running; ++n) {
            const std::string pattern = "t" + std::to_string(n);
            const HttpResult answer = call(port, "send_thump",
                                           {{"p_code", code},
                                            {"p_sender", "sender"},
                                            {"p_from", "S"},
                                            {"p_pattern", pattern}});
            // A send cut off by a kill has an unknown outcome, so it is left out and cannot count
            // as lost. The counter moves on regardless: if t5 fails, the next is t6, and no
            // pattern is sent twice.
            if (answer.status == 204) {
                const std::lock_guard lock(acknowledgedMutex);
                acknowledged.push_back(pattern);
            }
        }
    });
    // Sized before any thread starts, because each thread holds a reference to its element and
    // growing the vector would move them.
    std::vector<Reader> readers(static_cast<std::size_t>(readerCount));
    std::vector<std::thread> readerThreads;
    for (std::size_t i = 0; i < readers.size(); ++i) {
        readers[i].code = code;
        readers[i].device = "reader-" + std::to_string(i);
        readerThreads.emplace_back([&, &reader = readers[i]] {
            while (running)
                reader.read(port, reading);
        });
    }

    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause(30, 120);
    for (int cycle = 0; cycle < cycles; ++cycle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        // The old server is stopped first because make_unique builds the new one before the
        // assignment destroys the old object, and both use the same store.
        server->stop(SIGKILL);
        server = std::make_unique<ServerProcess>(arguments);
        port = server->port();
    }
    // Once the threads are joined, acknowledged and the readers can be used without a lock.
    running = false;
    sender.join();
    for (std::thread& thread : readerThreads)
        thread.join();

    KillCycleReport report;
    report.acknowledged = static_cast<int>(acknowledged.size());
    for (Reader& reader : readers) {
        // Reads until the mailbox is empty: a read that brings rows gives false, and the next one,
        // finding none, ends the loop. The limit of 100 stops a failing server from holding it
        // forever.
        for (int attempt = 0; attempt < 100 && !reader.read(port, reading); ++attempt) {
        }
        for (const std::string& pattern : acknowledged)
            if (reader.felt.count(pattern) == 0)
                ++report.lost;
        // Repeated ids never reach felt, so a count of 2 means one pattern came under two ids, and
        // adds 1.
        for (const auto& [pattern, times] : reader.felt)
            report.feltTwice += times - 1;
        report.recognisedRepeats += reader.recognisedRepeats;
    }
    return report;
}

int runResetCycles(const std::vector<std::string>& storeArguments, MailboxReading reading,
                   int cycles) {
    ServerProcess server(storeArguments);
    Reader reader;
    reader.code = reading == MailboxReading::take ? "RESETTAKE" : "RESETPEEK";
    reader.device = "phone";
    const char* function = reading == MailboxReading::take ? "take_thumps" : "peek_thumps";
    int lost = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const std::string pattern = "r" + std::to_string(cycle);
        call(server.port(), "send_thump",
             {{"p_code", reader.code},
              {"p_sender", "desk"},
              {"p_from", "D"},
              {"p_pattern", pattern}});
        // This request goes around the reader, so its answer leaves no mark in felt or seen.
        httpPostThenReset(server.port(), std::string("/rest/v1/rpc/") + function,
                          json{{"p_code", reader.code}, {"p_me", reader.device}}.dump(),
                          {{"apikey", THRUMLET_DEFAULT_KEY}}, std::chrono::milliseconds(100));
        reader.read(server.port(), reading);
        // Judged within the cycle: if r3 first turned up in cycle 4, it would still count as lost.
        if (reader.felt.count(pattern) == 0)
            ++lost;
    }
    return lost;
}

} // namespace thrumlet::server
