// SPDX-License-Identifier: MIT
#include "model/server_problem_text.h"

#include <QCoreApplication>

namespace thrumlet {

QString serverProblemText(BackendProbeResult::Outcome outcome, const QString& host) {
    using Outcome = BackendProbeResult::Outcome;
    switch (outcome) {
    case Outcome::usable:
        return {};
    case Outcome::unreachable:
        return QCoreApplication::translate("ServerProblem", "Can't reach the server at %1.")
            .arg(host);
    case Outcome::wrongKey:
        return QCoreApplication::translate("ServerProblem", "The server refused the key.");
    case Outcome::tls:
        return QCoreApplication::translate("ServerProblem",
                                           "The server's certificate is not trusted.");
    case Outcome::notAllowed:
        return QCoreApplication::translate(
                   "ServerProblem",
                   "The server at %1 does not use https://, so Thrumlet will not connect to it.")
            .arg(host);
    case Outcome::refused:
        return QCoreApplication::translate("ServerProblem",
                                           "%1 answered, but it is not a Thrumlet server.")
            .arg(host);
    }
    return {};
}

} // namespace thrumlet
