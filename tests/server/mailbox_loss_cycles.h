// SPDX-License-Identifier: MIT
#pragma once
// Answers lost on the way to a reader, again and again: the server killed with SIGKILL and
// restarted on the same store, or the reader's connection reset before it read the answer.
#include <string>
#include <vector>

namespace thrumlet::server {

enum class MailboxReading {
    take,       // take_thumps: marked as handed over before the answer leaves
    peekAndAck, // peek_thumps, then ack_thumps; repeats known by id, as the app does
};

struct KillCycleReport {
    int acknowledged = 0;      // send_thump calls answered 204
    int lost = 0;              // acknowledged thumps some reader never got, summed over readers
    int feltTwice = 0;         // thumps handed on twice to one reader, summed over readers
    int recognisedRepeats = 0; // rows given again and passed over by id
};

// storeArguments: the server's store flags (--data DIR or --database URL).
KillCycleReport runKillCycles(const std::vector<std::string>& storeArguments,
                              MailboxReading reading, int cycles, int readers);

// One thump at a time, each read once with the answer lost to a reset and then read again
// normally: how many of the cycles' thumps the reader never got.
int runResetCycles(const std::vector<std::string>& storeArguments, MailboxReading reading,
                   int cycles);

} // namespace thrumlet::server
