// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonValue>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace thrumlet {

// One delivered heartbeat: the pattern id, the sender's display name and the id of the
// mailbox row that brought it, which a felt receipt names.
struct Thump {
    QString pattern;
    QString from;
    std::optional<qint64> id = std::nullopt;

    // The same heartbeat whichever row carried it.
    friend bool operator==(const Thump& a, const Thump& b) {
        return a.pattern == b.pattern && a.from == b.from;
    }
};

// One row of a mailbox answer: its mailbox id when it has an integer one, and its thump when
// it has a string pattern.
struct MailboxRow {
    std::optional<qint64> id = std::nullopt;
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
// A doorbell may name its row ahead of any read. Such a row is handed on at once and kept
// until a read brings it (then it is not handed on again, unless the mailbox's row differs
// from what the doorbell said, as a forged doorbell's would) or until a whole answer to a read
// that started after it leaves it out.
class HandedOn {
public:
    // Whether a row a doorbell named is to be handed on now: not when it already was.
    bool ahead(const MailboxRow& row);
    // A read is being asked for; rows named before now must show in its answer.
    void reading();
    // The rows of a read's answer not handed on before; rows without an id always count as
    // new. `whole` is false for an answer cut at its limit, which may leave newer rows out.
    std::vector<MailboxRow> fresh(const std::vector<MailboxRow>& answer, bool whole = true);

    // Rows named ahead that are waiting for a read, at most.
    static constexpr std::size_t maxAhead = 64;

private:
    struct Ahead {
        MailboxRow row;
        bool asked = false; // a read started after it was named
    };

    QSet<qint64> ids_;
    std::vector<Ahead> ahead_;
};

} // namespace thrumlet
