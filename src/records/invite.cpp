// SPDX-License-Identifier: MIT
#include "records/invite.h"

#include <QCoreApplication>
#include <QStringList>

namespace thrumlet {

using namespace Qt::StringLiterals;

// Builds the text of an invitation as a list of translated lines joined at the end. The link to
// the download page is fixed at build time, but callers can pass other links instead. With a web
// link the text has five lines, without one four.
InviteLinks InviteLinks::defaults() {
    return {QStringLiteral(THRUMLET_DOWNLOAD_URL)};
}

QString inviteText(const QString& code, const QString& appLink,
                   const std::optional<QString>& webLink, const InviteLinks& links) {
    // In the sender's language: the invitation goes out as they would write it.
    QStringList lines{QCoreApplication::translate(
        "Invite", "Join me on Thrumlet so we can feel each other's heartbeat 💗")};
    // The web link works without the app, so it leads and the app link follows for those who have
    // it. Without one, the app link is the only way in.
    if (webLink) {
        lines.append(
            QCoreApplication::translate("Invite", "Open this link to join: %1").arg(*webLink));
        lines.append(
            QCoreApplication::translate("Invite", "Thrumlet already installed? This opens it: %1")
                .arg(appLink));
    } else {
        lines.append(QCoreApplication::translate("Invite", "Open this link in Thrumlet to join: %1")
                         .arg(appLink));
    }
    // Each line gets its value before the lines are joined, so a percent sequence inside a code or
    // link is not taken for a placeholder.
    lines.append(QCoreApplication::translate("Invite", "My code: %1").arg(code));
    lines.append(
        QCoreApplication::translate("Invite", "Don't have Thrumlet yet? Download it free: %1")
            .arg(links.downloadURL));
    return lines.join(u'\n');
}

} // namespace thrumlet
