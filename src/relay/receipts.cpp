// SPDX-License-Identifier: MIT
#include "relay/receipts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace thrumlet {

using namespace Qt::StringLiterals;

// Turns a JSON answer into receipts sorted by id. One element that is not an object voids the
// whole answer, while a row without a usable id is only skipped.
std::vector<Receipt> receiptRows(const QJsonValue& answer) {
    if (!answer.isArray())
        return {};
    std::vector<Receipt> receipts;
    for (const QJsonValue& element : answer.toArray()) {
        if (!element.isObject())
            return {};
        const QJsonObject row = element.toObject();
        const QJsonValue id = row.value(u"id"_s);
        // A fraction such as 1.5 gives the default -1 and is skipped like a negative id.
        if (!id.isDouble() || id.toInteger(-1) < 0)
            continue;
        Receipt receipt{id.toInteger(), row.value(u"delivered"_s).toBool(false), std::nullopt};
        const QDateTime felt =
            QDateTime::fromString(row.value(u"felt_at"_s).toString(), Qt::ISODate);
        // An offset is converted: 12:00+02:00 is kept as 10:00 UTC.
        if (felt.isValid())
            receipt.feltAt = felt.toUTC();
        receipts.push_back(receipt);
    }
    std::stable_sort(receipts.begin(), receipts.end(),
                     [](const Receipt& a, const Receipt& b) { return a.id < b.id; });
    return receipts;
}

} // namespace thrumlet
