// SPDX-License-Identifier: MIT
#pragma once

#include "records/person.h"
#include "relay/connection_state.h"
#include "relay/presence.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <optional>
#include <vector>

namespace thrumlet {

// Below this many idle seconds the user counts as "active".
inline constexpr double awayAfterSeconds = 120;

// What partners see of this computer: its name, `fallback` without one, cut to what every
// backend takes.
QString ownName(const std::optional<QString>& machineName, const QString& fallback);

// "active" or "away"; an unknown idle time counts as active.
QString presenceState(std::optional<double> idleSeconds);

// UTC with whole seconds and "Z", always 20 characters, so texts compare in time order.
QString presenceTimestamp(const QDateTime& moment);

// The other side's meta on a channel: of every presence not under `myKey` (this device's
// public key), the one with the greatest "at" (a missing "at" ranks lowest; among equals the
// first met wins). An older peer still shows its private id as its key; it counts as the
// other side all the same.
std::optional<Meta> partnerMeta(const PresenceMap& presence, const QString& myKey);

// "No one added yet", "Connected", or "Connected N of M"; a code counts once it is connected.
QString connectionSummary(const std::vector<Person>& people, const ConnectionStates& states);

// Someone is paired and every one of their codes is connected.
bool allConnected(const std::vector<Person>& people, const ConnectionStates& states);

} // namespace thrumlet
