// SPDX-License-Identifier: MIT
// A mailbox answer body, read as the remote-call client reads it, and handed on twice as a
// lost acknowledgement would have it: the second time only rows without an id come again.
#include "fuzz_check.h"
#include "relay/answer_body.h"
#include "relay/mailbox.h"

#include <QJsonArray>

using namespace thrumlet;
using thrumlet::fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QJsonValue answer = parseAnswerBody(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const std::vector<MailboxRow> rows = mailboxRows(answer);
    expect(rows.size() <= static_cast<std::size_t>(answer.toArray().size()),
           "at most one row per element");
    expect(thumpsOf(rows).size() <= rows.size(), "at most one thump per row");

    HandedOn handedOn;
    handedOn.fresh(rows);
    for (const MailboxRow& row : handedOn.fresh(rows))
        expect(!row.id, "a row with an id is handed on once");
    return 0;
}
