// SPDX-License-Identifier: MIT
#include "model/connection_text.h"

#include <QCoreApplication>

namespace thrumlet {

QString connectionText(const ConnectionState& state) {
    switch (state.kind) {
    case ConnectionState::Kind::notPaired:
        return QCoreApplication::translate("ConnectionText", "Not paired");
    case ConnectionState::Kind::connecting:
        return QCoreApplication::translate("ConnectionText", "Connecting…");
    case ConnectionState::Kind::connected:
        return QCoreApplication::translate("ConnectionText", "Connected");
    case ConnectionState::Kind::offline:
        return QCoreApplication::translate("ConnectionText", "Offline, retrying…");
    // The one kind that needs the state's reason leaves the switch for the return below. With no
    // default label, compilers can warn when a new kind is not handled.
    case ConnectionState::Kind::joinFailed:
        break;
    }
    return QCoreApplication::translate("ConnectionText", "Join failed: %1").arg(state.reason);
}

QString connectionProblemText(ConnectionProblem problem) {
    switch (problem) {
    // Falls through to the empty string, which callers rule out beforehand by testing for none.
    case ConnectionProblem::none:
        break;
    case ConnectionProblem::unreachable:
        return QCoreApplication::translate("ConnectionText", "Can't reach the server");
    case ConnectionProblem::keyRefused:
        return QCoreApplication::translate("ConnectionText", "The server refused the key");
    case ConnectionProblem::certificateNotTrusted:
        return QCoreApplication::translate("ConnectionText",
                                           "The server's certificate is not trusted");
    case ConnectionProblem::limited:
        return QCoreApplication::translate("ConnectionText", "Held back by a server limit");
    }
    return {};
}

// Uses one unit and rounds down: 3599 seconds give "59 min", 3600 give "1 h".
QString spanText(std::chrono::seconds span) {
    using namespace std::chrono;
    // Negative spans end here too.
    if (span < minutes(1))
        return {};
    if (span < hours(1))
        return QCoreApplication::translate("ConnectionText", "%1 min")
            .arg(duration_cast<minutes>(span).count());
    // Hours run on to 47, so the first day count shown is "2 d" and "1 d" does not occur.
    if (span < hours(48))
        return QCoreApplication::translate("ConnectionText", "%1 h")
            .arg(duration_cast<hours>(span).count());
    // Whole hours divided by 24 drop the rest: 71 hours give "2 d".
    return QCoreApplication::translate("ConnectionText", "%1 d")
        .arg(duration_cast<hours>(span).count() / 24);
}

// The span is shown when connected, or when down with a known problem. The other states fall back
// to the plain text, however long they have lasted.
QString connectionStatusText(const ConnectionState& state, std::chrono::seconds span) {
    using Kind = ConnectionState::Kind;
    const QString lasting = spanText(span);
    if (state.kind == Kind::connected)
        return lasting.isEmpty()
                   ? connectionText(state)
                   : QCoreApplication::translate("ConnectionText", "Connected for %1").arg(lasting);
    // Connecting counts as down, so an attempt that still carries a problem reads as offline with
    // its cause instead of a bare "Connecting…".
    const bool down = state.kind == Kind::offline || state.kind == Kind::connecting;
    if (!down || state.problem == ConnectionProblem::none)
        return connectionText(state);
    const QString problem = connectionProblemText(state.problem);
    // With unreachable and 300 seconds this gives "Offline for 5 min · Can't reach the server";
    // under a minute the "for" part is dropped, as it would have nothing to name.
    return lasting.isEmpty()
               ? QCoreApplication::translate("ConnectionText", "Offline · %1").arg(problem)
               : QCoreApplication::translate("ConnectionText", "Offline for %1 · %2")
                     .arg(lasting, problem);
}

// Picks its states as connectionStatusText does but has shorter wording of its own, so a new
// problem needs a text here and in connectionProblemText.
QString connectionCardText(const ConnectionState& state) {
    using Kind = ConnectionState::Kind;
    const bool down = state.kind == Kind::offline || state.kind == Kind::connecting;
    // A failed join keeps its full text with the reason, even on a card.
    if (!down)
        return connectionText(state);
    switch (state.problem) {
    // Without a known problem the card tells connecting and offline apart through the plain text
    // below.
    case ConnectionProblem::none:
        break;
    case ConnectionProblem::unreachable:
        return QCoreApplication::translate("ConnectionText", "Server unreachable");
    case ConnectionProblem::keyRefused:
        return QCoreApplication::translate("ConnectionText", "Key refused");
    case ConnectionProblem::certificateNotTrusted:
        return QCoreApplication::translate("ConnectionText", "Certificate not trusted");
    case ConnectionProblem::limited:
        return QCoreApplication::translate("ConnectionText", "Server limit, waiting");
    }
    return connectionText(state);
}

} // namespace thrumlet
