// SPDX-License-Identifier: MIT
#include "relay/mailbox.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Read as 64-bit integers: ids past 2^53 are distinct even where their doubles are not.
std::optional<qint64> rowID(const QJsonObject& row) {
    const QJsonValue id = row.value(u"id"_s);
    // JSON has one number type, so isDouble holds for whole numbers too; a missing id or the
    // string "7" fails.
    if (!id.isDouble())
        return std::nullopt;
    const qint64 integer = id.toInteger(0);
    // toInteger gives the default for a fraction; 0 itself is a whole number.
    if (integer == 0 && id.toDouble() != 0.0)
        return std::nullopt;
    return integer;
}

} // namespace

std::vector<MailboxRow> mailboxRows(const QJsonValue& answer) {
    if (!answer.isArray())
        return {};
    std::vector<MailboxRow> rows;
    for (const QJsonValue& element : answer.toArray()) {
        if (!element.isObject())
            return {};
        const QJsonObject row = element.toObject();
        // A row without a string pattern is kept with its id, so that MailboxReader can still
        // acknowledge it.
        MailboxRow parsed{rowID(row), std::nullopt};
        const QJsonValue pattern = row.value(u"pattern"_s);
        const QJsonValue from = row.value(u"from_name"_s);
        if (pattern.isString())
            parsed.thump =
                Thump{pattern.toString(), from.isString()
                                              ? from.toString()
                                              : QCoreApplication::translate("Mailbox", "Partner")};
        rows.push_back(std::move(parsed));
    }
    // Stable, so rows that compare equal, such as several without an id, keep the answer's order.
    std::stable_sort(rows.begin(), rows.end(), [](const MailboxRow& a, const MailboxRow& b) {
        return a.id.value_or(0) < b.id.value_or(0);
    });
    return rows;
}

std::vector<Thump> thumpsOf(const std::vector<MailboxRow>& rows) {
    std::vector<Thump> thumps;
    for (const MailboxRow& row : rows)
        if (row.thump) {
            thumps.push_back(*row.thump);
            // mailboxRows leaves the thump's own id empty; it is filled in on the copy here.
            thumps.back().id = row.id;
        }
    return thumps;
}

bool HandedOn::ahead(const MailboxRow& row) {
    // Without an id, a later read could not recognise the row as already handed on.
    if (!row.id || !row.thump || ids_.contains(*row.id))
        return false;
    if (std::any_of(ahead_.begin(), ahead_.end(),
                    [&](const Ahead& named) { return named.row.id == row.id; }))
        return false;
    // Drops the entry named longest ago, so doorbells that no read confirms cannot grow the list
    // past maxAhead.
    if (ahead_.size() >= maxAhead)
        ahead_.erase(ahead_.begin());
    ahead_.push_back({row});
    return true;
}

// Must run before the read is sent. A row named while that read is under way stays unmarked, so an
// answer that could not know of it does not drop it.
void HandedOn::reading() {
    for (Ahead& named : ahead_)
        named.asked = true;
}

// With ids 1 and 2 remembered, an answer of 2 and 3 returns only 3 and leaves 2 and 3 remembered.
std::vector<MailboxRow> HandedOn::fresh(const std::vector<MailboxRow>& answer, bool whole) {
    std::vector<MailboxRow> out;
    QSet<qint64> latest;
    for (const MailboxRow& row : answer) {
        if (!row.id) {
            out.push_back(row);
            continue;
        }
        // An id repeated within one answer is still one thump.
        bool seen = ids_.contains(*row.id) || latest.contains(*row.id);
        // Recorded even when already seen; otherwise a row given a third time would count as new.
        latest.insert(*row.id);
        const auto named = std::find_if(ahead_.begin(), ahead_.end(),
                                        [&](const Ahead& early) { return early.row.id == row.id; });
        if (named != ahead_.end()) {
            // A row that differs from its doorbell does not count as seen on that account, so the
            // mailbox's version is still handed on.
            seen = seen || named->row == row;
            ahead_.erase(named);
        }
        if (!seen)
            out.push_back(row);
    }
    // Replaced only after the loop, which still compares against the previous answer's ids. An
    // empty answer clears them.
    ids_ = std::move(latest);
    // Left out of a whole answer that knew of it: acknowledged, expired, or never stored.
    if (whole)
        std::erase_if(ahead_, [](const Ahead& named) { return named.asked; });
    return out;
}

} // namespace thrumlet
