// SPDX-License-Identifier: MIT
// Prints what readers lose when answers are lost to resets and when the server is killed
// under them, with take_thumps and with peek_thumps + ack_thumps:
//   mailbox-loss-figures CYCLES [POSTGRESQL-URL]
// Without a URL the server keeps its mailbox in SQLite in a scratch directory.
#include "mailbox_loss_cycles.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace thrumlet::server;

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::stoi(argv[1]) : 30;
    std::string scratch =
        (std::filesystem::temp_directory_path() / "thrumlet-kill-XXXXXX").string();
    if (argc <= 2 && ::mkdtemp(scratch.data()) == nullptr)
        return 1;
    for (const MailboxReading reading : {MailboxReading::take, MailboxReading::peekAndAck}) {
        std::vector<std::string> store;
        if (argc > 2) {
            store = {"--database", argv[2]};
        } else {
            const std::filesystem::path data = std::filesystem::path(scratch) /
                                               (reading == MailboxReading::take ? "take" : "peek");
            std::filesystem::create_directories(data);
            store = {"--data", data.string()};
        }
        const char* name =
            reading == MailboxReading::take ? "take_thumps" : "peek_thumps+ack_thumps";
        std::printf("%-22s %d reset cycles: %d of %d thumps lost\n", name, cycles,
                    runResetCycles(store, reading, cycles), cycles);
        const KillCycleReport report = runKillCycles(store, reading, cycles, 2);
        std::printf("%-22s %d kill -9 cycles, 2 readers: %d acknowledged, %d lost, %d felt twice, "
                    "%d repeats recognised by id\n",
                    name, cycles, report.acknowledged, report.lost, report.feltTwice,
                    report.recognisedRepeats);
    }
    if (argc <= 2)
        std::filesystem::remove_all(scratch);
    return 0;
}
