// SPDX-License-Identifier: MIT
// A take_thumps answer body, read as the remote-call client reads it.
#include "fuzz_check.h"
#include "relay/answer_body.h"
#include "relay/mailbox.h"

#include <QJsonArray>

using namespace thrumlet;
using thrumlet::fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QJsonValue answer = parseAnswerBody(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const std::vector<Thump> thumps = mailboxThumps(answer);
    expect(thumps.size() <= static_cast<std::size_t>(answer.toArray().size()),
           "at most one thump per row");
    return 0;
}
