// SPDX-License-Identifier: MIT
#pragma once
// Short names for the states a relay reports, and a readable form of them in test failures.
#include "relay/connection_state.h"

#include <QList>
#include <ostream>

namespace thrumlet {

inline void PrintTo(const ConnectionState& state, std::ostream* out) {
    static constexpr const char* kinds[] = {"notPaired", "connecting", "connected", "offline",
                                            "joinFailed"};
    *out << kinds[static_cast<int>(state.kind)];
    if (!state.reason.isEmpty())
        *out << '(' << state.reason.toStdString() << ')';
    static constexpr const char* problems[] = {"", "unreachable", "keyRefused",
                                               "certificateNotTrusted", "limited"};
    if (state.problem != ConnectionProblem::none)
        *out << '[' << problems[static_cast<int>(state.problem)] << ']';
}

namespace testing {

using ConnectionStateList = QList<ConnectionState>;

inline const ConnectionState notPaired{ConnectionState::Kind::notPaired};
inline const ConnectionState connecting{ConnectionState::Kind::connecting};
inline const ConnectionState connected{ConnectionState::Kind::connected};
inline const ConnectionState offline{
    ConnectionState::Kind::offline, {}, ConnectionProblem::unreachable};
// Trying again after a connection that could not be made or was lost.
inline const ConnectionState reconnecting{
    ConnectionState::Kind::connecting, {}, ConnectionProblem::unreachable};

inline ConnectionState joinFailed(const QString& reason) {
    return {ConnectionState::Kind::joinFailed, reason};
}

} // namespace testing
} // namespace thrumlet
