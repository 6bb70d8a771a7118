// SPDX-License-Identifier: MIT
#include "model/server_problem_text.h"

#include <QCoreApplication>
#include <QUrl>

namespace thrumlet {

// Puts the outcome of a server check into words for the user. serverProblemText() picks the
// sentence, and defaultServerProblemText() builds on it by adding the next step; an empty text
// means no problem in both. serverHost() shortens a URL to the host text such sentences can name.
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
    // The switch has no default, so compilers that check enum switches can point out an outcome
    // without a case. A value outside the enumerators ends here and reads as no problem.
    return {};
}

QString defaultServerProblemText(BackendProbeResult::Outcome outcome, const QString& host) {
    const QString problem = serverProblemText(outcome, host);
    // Stops here for a usable server, or the advice would appear without a problem in front of it.
    if (problem.isEmpty())
        return {};
    return problem + u' ' +
           QCoreApplication::translate(
               "ServerProblem",
               "To pair, open an invitation link, or choose a server with thrumlet --backend.");
}

QString serverHost(const QString& url) {
    const QUrl parsed(url);
    // QUrl gives -1 when the URL names no port, and the scheme's usual port is not filled in. With
    // 8443 in the URL the result ends in ":8443".
    return parsed.port() == -1 ? parsed.host()
                               : parsed.host() + u':' + QString::number(parsed.port());
}

} // namespace thrumlet
