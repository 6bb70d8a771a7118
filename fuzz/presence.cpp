// SPDX-License-Identifier: MIT
// Presence events applied in turn, one per input line: "s" then a presence_state payload, or
// anything else then a presence_diff payload. A key stays exactly while it has a reference.
#include "relay/presence.h"

#include "fuzz_check.h"

#include <QJsonDocument>

using namespace thrumlet;
using thrumlet::fuzz::expect;
using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PresenceMap presence;
    for (std::string_view line : thrumlet::fuzz::split(thrumlet::fuzz::bytesOf(data, size), '\n')) {
        if (line.empty())
            continue;
        const QString event = line.front() == 's' ? u"presence_state"_s : u"presence_diff"_s;
        line.remove_prefix(1);
        const QJsonObject payload =
            QJsonDocument::fromJson(QByteArray(line.data(), static_cast<qsizetype>(line.size())))
                .object();
        presence = applyPresence(presence, event, payload);
        for (const auto& references : presence)
            expect(!references.isEmpty(), "a present key has a reference");
    }
    return 0;
}
