// SPDX-License-Identifier: MIT
// Rhythm codes ("r:" patterns): the input read as a pattern id, and its bytes read as taps
// (pairs of doubles) to encode. A decoded rhythm encodes back to the same taps, and any 1 to
// 10 taps, whatever their numbers, encode to a code that decodes within the rhythm's bounds.
#include "fuzz_check.h"
#include "records/pattern.h"

#include <cstring>

using namespace thrumlet;
using thrumlet::fuzz::expect;

namespace {

void checkDecoded(const QString& id) {
    const std::optional<Pattern> pattern = Pattern::find(id);
    if (!pattern || !id.startsWith(u"r:"))
        return;
    expect(!pattern->events.empty() &&
               pattern->events.size() <= static_cast<std::size_t>(Pattern::rhythmBeats),
           "a rhythm has 1 to 10 taps");
    // Times before the start are read as written, and encoding moves them to the start.
    for (const PatternEvent& event : pattern->events)
        if (event.t < 0)
            return;
    const std::optional<Pattern> again = Pattern::rhythm(pattern->events);
    expect(again && again->events == pattern->events, "a rhythm survives encoding");
}

void checkEncoded(const std::uint8_t* data, std::size_t size) {
    std::vector<PatternEvent> taps;
    for (std::size_t at = 0; at + 2 * sizeof(double) <= size; at += 2 * sizeof(double)) {
        PatternEvent tap;
        std::memcpy(&tap.t, data + at, sizeof(double));
        std::memcpy(&tap.strength, data + at + sizeof(double), sizeof(double));
        taps.push_back(tap);
    }
    const std::optional<Pattern> pattern = Pattern::rhythm(taps);
    const bool fits =
        !taps.empty() && taps.size() <= static_cast<std::size_t>(Pattern::rhythmBeats);
    expect(pattern.has_value() == fits, "1 to 10 taps make a rhythm");
    if (!pattern)
        return;
    for (const PatternEvent& event : pattern->events)
        expect(event.t >= 0 && event.t <= Pattern::rhythmLength && event.strength >= 0 &&
                   event.strength <= 1,
               "an encoded tap is within the rhythm's bounds");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkDecoded(
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    checkEncoded(data, size);
    return 0;
}
