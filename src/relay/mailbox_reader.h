// SPDX-License-Identifier: MIT
#pragma once

#include "relay/mailbox.h"
#include "relay/remote_calls.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace thrumlet {

// What this run learnt of the backend's mailbox calls; shared by the relays of one backend.
struct MailboxSupport {
    // False once the backend answered that it has no "peek_thumps" (or when the relays are
    // to take the mailbox from the start).
    bool acknowledges = true;
    // False: read only, neither acknowledging nor taking: another program of the same device
    // marks what it was given.
    bool marks = true;
    // False once the backend answered that it keeps no felt receipts.
    bool receipts = true;
};

// Reads the mailbox of one code for one device. It peeks, hands on the thumps it did not
// hand on before, then acknowledges every row it was given: an answer lost on the way is
// given again and a repeat is known by its id, so each thump is handed on once. A backend
// without these calls is read with "take_thumps" for the rest of the run. One read at a time;
// a read asked for meanwhile follows the current one.
class MailboxReader : public std::enable_shared_from_this<MailboxReader> {
public:
    using Deliver = std::function<void(const std::vector<Thump>&)>;

    static std::shared_ptr<MailboxReader> create(std::shared_ptr<RemoteCalls> calls,
                                                 std::shared_ptr<MailboxSupport> support,
                                                 QString code, QString myID, Deliver deliver);

    void read();
    // A doorbell rang: its payload may name the stored row ({"id", "pattern", "from_name"}),
    // which is then handed on at once where reads acknowledge. Reads in any case.
    void rang(const QJsonObject& doorbell);

private:
    MailboxReader(std::shared_ptr<RemoteCalls> calls, std::shared_ptr<MailboxSupport> support,
                  QString code, QString myID, Deliver deliver);

    void start();
    void peeked(const CallAnswer& answer);
    void taken(const CallAnswer& answer);
    void acknowledge(const std::vector<MailboxRow>& rows, bool more);
    void finished(bool more);
    void call(const QString& function, QJsonObject parameters,
              void (MailboxReader::*then)(const CallAnswer&));

    std::shared_ptr<RemoteCalls> calls_;
    std::shared_ptr<MailboxSupport> support_;
    QString code_;
    QString myID_;
    Deliver deliver_;
    HandedOn handedOn_;
    bool reading_ = false;
    bool again_ = false;
};

} // namespace thrumlet
