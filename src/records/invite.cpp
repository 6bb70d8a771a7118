// SPDX-License-Identifier: MIT
#include "records/invite.h"

#include <QStringList>

namespace thrumlet {

using namespace Qt::StringLiterals;

InviteLinks InviteLinks::defaults() {
    return {QStringLiteral(THRUMLET_SITE_URL), QStringLiteral(THRUMLET_DOWNLOAD_URL)};
}

QString inviteText(const QString& code, const InviteLinks& links, const QString& backend) {
    QStringList lines{
        u"Join me on Thrumlet so we can feel each other's heartbeat \U0001F497"_s,
        u"My code: "_s + code,
        u"Open it here: "_s + links.siteURL + u"/join/"_s + code,
        u"Don't have Thrumlet yet? Download it free: "_s + links.downloadURL,
    };
    if (!backend.isEmpty())
        lines.append(u"We meet on the backend "_s + backend + u" (thrumlet --backend "_s + backend +
                     u")"_s);
    return lines.join(u'\n');
}

} // namespace thrumlet
