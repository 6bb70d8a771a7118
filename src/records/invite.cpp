// SPDX-License-Identifier: MIT
#include "records/invite.h"

#include <QCoreApplication>
#include <QStringList>

namespace thrumlet {

using namespace Qt::StringLiterals;

InviteLinks InviteLinks::defaults() {
    return {QStringLiteral(THRUMLET_SITE_URL), QStringLiteral(THRUMLET_DOWNLOAD_URL)};
}

QString inviteText(const QString& code, const InviteLinks& links, const QString& backend) {
    // In the sender's language: the invitation goes out as they would write it.
    QStringList lines{
        QCoreApplication::translate("Invite",
                                    "Join me on Thrumlet so we can feel each other's heartbeat 💗"),
        QCoreApplication::translate("Invite", "My code: %1").arg(code),
        QCoreApplication::translate("Invite", "Open it here: %1")
            .arg(links.siteURL + u"/join/"_s + code),
        QCoreApplication::translate("Invite", "Don't have Thrumlet yet? Download it free: %1")
            .arg(links.downloadURL),
    };
    if (!backend.isEmpty())
        lines.append(QCoreApplication::translate(
                         "Invite", "We meet on the backend %1 (thrumlet --backend %1)")
                         .arg(backend));
    return lines.join(u'\n');
}

} // namespace thrumlet
