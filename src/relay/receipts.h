// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <optional>
#include <vector>

namespace thrumlet {

// What the mailbox tells a sender of one of its thumps.
struct Receipt {
    qint64 id = 0;
    // Another device of the code has been handed it.
    bool delivered = false;
    // When one of them first played it to its person; never where receipts are off there.
    std::optional<QDateTime> feltAt;

    friend bool operator==(const Receipt&, const Receipt&) = default;
};

// The rows of a "thump_receipts" answer with an integer id, in rising id order; anything but
// an array of objects gives none. A felt time that does not read as UTC ISO 8601 is absent.
std::vector<Receipt> receiptRows(const QJsonValue& answer);

} // namespace thrumlet
