// SPDX-License-Identifier: MIT
#pragma once

#include "relay/presence.h"
#include "relay/relay.h"

#include <QString>
#include <optional>

namespace thrumlet {

// Who the command-line client is on the channel and in the mailbox.
struct CliIdentity {
    QString deviceID;
    QString name;

    // A terminal of its own, for a computer where the app never ran.
    static CliIdentity terminal(bool sending);
};

// The command-line client: joins the channel of `code` on `backend` and prints what happens on it.
// With a pattern it sends that heartbeat once connected and ends with 0 (sent) or 1 (failed or
// timed out); without one it listens until killed. Needs a QCoreApplication; returns its exit code.
int runCli(const QString& code, const std::optional<QString>& send, const RelayFactory& relays,
           const CliIdentity& identity, const BackendSettings& backend);

// The presence map as the client prints it: ["key": ["name=state", ...], ...], or [:].
QString renderPresence(const PresenceMap& presence);

} // namespace thrumlet
