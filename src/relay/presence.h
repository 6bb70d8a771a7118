// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

namespace thrumlet {

// One presence record as the server reports it: only string entries survive.
using Meta = QMap<QString, QString>;
// Presence key (a device's identity) -> presence reference ("phx_ref") -> meta. A key is
// present exactly while it has at least one reference.
using PresenceMap = QMap<QString, QMap<QString, Meta>>;

// The channel's presence after one "presence_state" (replaces everything) or
// "presence_diff" (joins, then leaves) event. Unreadable parts count as absent.
PresenceMap applyPresence(const PresenceMap& current, const QString& event,
                          const QJsonObject& payload);

} // namespace thrumlet
