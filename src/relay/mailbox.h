// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonValue>
#include <QString>
#include <vector>

namespace thrumlet {

// One delivered heartbeat: the pattern id and the sender's display name.
struct Thump {
    QString pattern;
    QString from;

    friend bool operator==(const Thump&, const Thump&) = default;
};

// The thumps of a "take_thumps" answer in rising mailbox id order. Anything but an array of
// objects delivers nothing; rows without a string pattern are skipped.
std::vector<Thump> mailboxThumps(const QJsonValue& answer);

} // namespace thrumlet
