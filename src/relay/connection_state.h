// SPDX-License-Identifier: MIT
#pragma once

#include <QMap>
#include <QString>

namespace thrumlet {

// Why a connection could not be made or was lost, as far as the client can tell.
enum class ConnectionProblem {
    none,
    // No connection, or no answer on it: the host, the network or the path to it.
    unreachable,
    // The server turned the key down.
    keyRefused,
    // The server's certificate did not verify.
    certificateNotTrusted,
    // The server asked to come back later: a limit per address or per server.
    limited,
};

// Where one code's channel stands. The relay reports it; what the user reads about it is
// written higher up.
struct ConnectionState {
    enum class Kind { notPaired, connecting, connected, offline, joinFailed };

    Kind kind = Kind::notPaired;
    // For a refused join: the server's answer as text, "?" when it gave none. Empty otherwise.
    QString reason{};
    // Offline: why. Connecting again: why the attempt before failed. none after a join.
    ConnectionProblem problem = ConnectionProblem::none;

    bool isConnected() const { return kind == Kind::connected; }

    friend bool operator==(const ConnectionState&, const ConnectionState&) = default;
};

// The state of each paired code, by code.
using ConnectionStates = QMap<QString, ConnectionState>;

} // namespace thrumlet
