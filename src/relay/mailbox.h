// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonValue>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace thrumlet {

// One delivered heartbeat: the pattern id and the sender's display name.
struct Thump {
    QString pattern;
    QString from;

    friend bool operator==(const Thump&, const Thump&) = default;
};

// One row of a mailbox answer: its mailbox id when it has an integer one, and its thump when
// it has a string pattern.
struct MailboxRow {
    std::optional<qint64> id;
    std::optional<Thump> thump;

    friend bool operator==(const MailboxRow&, const MailboxRow&) = default;
};

// The rows of a "peek_thumps" or "take_thumps" answer in rising mailbox id order (a missing
// id sorts as 0). Anything but an array of objects gives no rows.
std::vector<MailboxRow> mailboxRows(const QJsonValue& answer);

// The thumps of rows in their order.
std::vector<Thump> thumpsOf(const std::vector<MailboxRow>& rows);

// Mailbox ids already handed on, so that a row handed over again (its acknowledgement was
// lost) is handed on once. Only the latest answer's ids are kept: a row that did not come
// back has been acknowledged or has expired, and never comes back.
class HandedOn {
public:
    // The rows not handed on before; rows without an id always count as new.
    std::vector<MailboxRow> fresh(const std::vector<MailboxRow>& answer);

private:
    QSet<qint64> ids_;
};

} // namespace thrumlet
