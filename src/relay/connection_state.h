// SPDX-License-Identifier: MIT
#pragma once

#include <QMap>
#include <QString>

namespace thrumlet {

// Where one code's channel stands. The relay reports it; what the user reads about it is
// written higher up.
struct ConnectionState {
    enum class Kind { notPaired, connecting, connected, offline, joinFailed };

    Kind kind = Kind::notPaired;
    // For a refused join: the server's answer as text, "?" when it gave none. Empty otherwise.
    QString reason{};

    bool isConnected() const { return kind == Kind::connected; }

    friend bool operator==(const ConnectionState&, const ConnectionState&) = default;
};

// The state of each paired code, by code.
using ConnectionStates = QMap<QString, ConnectionState>;

} // namespace thrumlet
