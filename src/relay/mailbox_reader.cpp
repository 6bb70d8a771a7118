// SPDX-License-Identifier: MIT
#include "relay/mailbox_reader.h"

#include "wire_limits.h"

#include <QJsonArray>

namespace thrumlet {

using namespace Qt::StringLiterals;

std::shared_ptr<MailboxReader> MailboxReader::create(std::shared_ptr<RemoteCalls> calls,
                                                     std::shared_ptr<MailboxSupport> support,
                                                     QString code, QString myID, Deliver deliver) {
    return std::shared_ptr<MailboxReader>(new MailboxReader(std::move(calls), std::move(support),
                                                            std::move(code), std::move(myID),
                                                            std::move(deliver)));
}

MailboxReader::MailboxReader(std::shared_ptr<RemoteCalls> calls,
                             std::shared_ptr<MailboxSupport> support, QString code, QString myID,
                             Deliver deliver)
    : calls_(std::move(calls)), support_(std::move(support)), code_(std::move(code)),
      myID_(std::move(myID)), deliver_(std::move(deliver)) {}

void MailboxReader::read() {
    if (reading_) {
        again_ = true;
        return;
    }
    start();
}

void MailboxReader::rang(const QJsonObject& doorbell) {
    // Taken rows cannot be told from ones handed on ahead, so only acknowledged reads may.
    if (support_->acknowledges && doorbell.contains(u"id"_s)) {
        const std::vector<MailboxRow> named = mailboxRows(QJsonArray{doorbell});
        if (named.size() == 1 && handedOn_.ahead(named.front()))
            deliver_(thumpsOf(named));
    }
    read();
}

void MailboxReader::start() {
    reading_ = true;
    again_ = false;
    const QJsonObject me{{u"p_code"_s, code_}, {u"p_me"_s, myID_}};
    if (support_->acknowledges) {
        handedOn_.reading();
        call(u"peek_thumps"_s, me, &MailboxReader::peeked);
    } else {
        call(u"take_thumps"_s, me, &MailboxReader::taken);
    }
}

void MailboxReader::call(const QString& function, QJsonObject parameters,
                         void (MailboxReader::*then)(const CallAnswer&)) {
    const std::weak_ptr<MailboxReader> weak = weak_from_this();
    calls_->call(function, parameters, [weak, then](const CallAnswer& answer) {
        if (const auto self = weak.lock())
            ((*self).*then)(answer);
    });
}

void MailboxReader::peeked(const CallAnswer& answer) {
    // An older backend: expected, so nothing is printed.
    if (answer.functionMissing) {
        support_->acknowledges = false;
        if (!support_->marks) {
            finished(false);
            return;
        }
        call(u"take_thumps"_s, QJsonObject{{u"p_code"_s, code_}, {u"p_me"_s, myID_}},
             &MailboxReader::taken);
        return;
    }
    if (!answer.value) {
        finished(false);
        return;
    }
    const std::vector<MailboxRow> rows = mailboxRows(*answer.value);
    const std::vector<MailboxRow> fresh =
        handedOn_.fresh(rows, rows.size() < static_cast<std::size_t>(maximumThumpsPerPeek));
    const std::vector<Thump> thumps = thumpsOf(fresh);
    if (!thumps.empty())
        deliver_(thumps);
    // What is not marked comes back with every read; the repeats are known by their ids.
    if (!support_->marks) {
        finished(false);
        return;
    }
    // A full answer leaves more waiting behind it; one with nothing new is not read again at
    // once, so a backend that ignores acknowledgements cannot keep the app reading.
    acknowledge(rows,
                rows.size() >= static_cast<std::size_t>(maximumThumpsPerPeek) && !fresh.empty());
}

void MailboxReader::acknowledge(const std::vector<MailboxRow>& rows, bool more) {
    QJsonArray ids;
    for (const MailboxRow& row : rows)
        if (row.id)
            ids.append(*row.id);
    if (ids.isEmpty()) {
        finished(false);
        return;
    }
    const std::weak_ptr<MailboxReader> weak = weak_from_this();
    calls_->call(u"ack_thumps"_s,
                 QJsonObject{{u"p_code"_s, code_}, {u"p_me"_s, myID_}, {u"p_ids"_s, ids}},
                 [weak, more](const CallAnswer& answer) {
                     // Unacknowledged rows come back with the next read and are known then.
                     if (const auto self = weak.lock())
                         self->finished(more && answer.value.has_value());
                 });
}

void MailboxReader::taken(const CallAnswer& answer) {
    if (answer.value) {
        const std::vector<Thump> thumps = thumpsOf(mailboxRows(*answer.value));
        if (!thumps.empty())
            deliver_(thumps);
    }
    finished(false);
}

void MailboxReader::finished(bool more) {
    reading_ = false;
    if (more || again_)
        start();
}

} // namespace thrumlet
