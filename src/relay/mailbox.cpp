// SPDX-License-Identifier: MIT
#include "relay/mailbox.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// A missing or non-integer id sorts as 0. Compared as 64-bit integers: ids past 2^53 are
// distinct even where their doubles are not.
qint64 sortKey(const QJsonObject& row) {
    const QJsonValue id = row.value(u"id"_s);
    return id.isDouble() ? id.toInteger(0) : 0;
}

} // namespace

std::vector<Thump> mailboxThumps(const QJsonValue& answer) {
    if (!answer.isArray())
        return {};
    std::vector<QJsonObject> rows;
    for (const QJsonValue& element : answer.toArray()) {
        if (!element.isObject())
            return {};
        rows.push_back(element.toObject());
    }
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return sortKey(a) < sortKey(b);
    });
    std::vector<Thump> thumps;
    for (const QJsonObject& row : rows) {
        const QJsonValue pattern = row.value(u"pattern"_s);
        if (!pattern.isString())
            continue;
        const QJsonValue from = row.value(u"from_name"_s);
        thumps.push_back({pattern.toString(), from.isString() ? from.toString() : u"Partner"_s});
    }
    return thumps;
}

} // namespace thrumlet
