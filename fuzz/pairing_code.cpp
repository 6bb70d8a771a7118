// SPDX-License-Identifier: MIT
// Typed or pasted pairing codes: the clean-up keeps only letters and numbers, and cleaning
// what it gave changes nothing.
#include "model/pairing_code.h"

#include "fuzz_check.h"

#include <QList>

using namespace thrumlet;
using thrumlet::fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString typed =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString cleaned = cleanPairingCode(typed);
    for (const char32_t point : cleaned.toUcs4())
        expect(QChar::isLetterOrNumber(point), "only letters and numbers are kept");
    expect(cleanPairingCode(cleaned) == cleaned, "cleaning is idempotent");
    return 0;
}
