// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

namespace thrumlet {

// Where an invitation sends someone without the app: the download page, a build-time setting.
struct InviteLinks {
    QString downloadURL;

    static InviteLinks defaults();
};

// The invitation for a pairing code, one line each, without a trailing line feed: the server's
// join page when there is one, the link that opens the app, the code, and where to get the app.
QString inviteText(const QString& code, const QString& appLink,
                   const std::optional<QString>& webLink,
                   const InviteLinks& links = InviteLinks::defaults());

} // namespace thrumlet
