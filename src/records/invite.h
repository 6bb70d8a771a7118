// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace thrumlet {

// Where an invitation points: the product site (the join link is built on it) and the
// download page. Both are build-time settings.
struct InviteLinks {
    QString siteURL;
    QString downloadURL;

    static InviteLinks defaults();
};

// The four-line invitation for a pairing code, without a trailing line feed. A `backend` base
// URL (given when it is not the built-in one) adds a fifth line, so the partner can point
// their app at the same server.
QString inviteText(const QString& code, const InviteLinks& links = InviteLinks::defaults(),
                   const QString& backend = {});

} // namespace thrumlet
