// SPDX-License-Identifier: MIT
#include "records/invite.h"

#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {
// Both tests hand inviteText the same code and links and compare the whole message, so a change to
// its wording, line order or line breaks has to be repeated in both expectations.
const InviteLinks links{u"https://example.test/download"_s};
// The backend is already percent-encoded, and the expectations splice in this same string, so
// inviteText must pass it through without encoding it again.
const QString appLink = u"thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fa.org&key=k"_s;
} // namespace

TEST(Invite, TheServersPageFirstThenTheAppsLink) {
    EXPECT_EQ(inviteText(u"K7PQ2M"_s, appLink, u"https://a.org/join/K7PQ2M"_s, links),
              u"Join me on Thrumlet so we can feel each other's heartbeat \U0001F497\n"
              "Open this link to join: https://a.org/join/K7PQ2M\n"
              "Thrumlet already installed? This opens it: "_s +
                  appLink +
                  u"\n"
                  "My code: K7PQ2M\n"
                  "Don't have Thrumlet yet? Download it free: https://example.test/download"_s);
}

// With nullopt for the page, the app's link moves up to the second line and the line for people
// who already have the app drops out.
TEST(Invite, WithoutAPageTheAppsLinkAlone) {
    EXPECT_EQ(inviteText(u"K7PQ2M"_s, appLink, std::nullopt, links),
              u"Join me on Thrumlet so we can feel each other's heartbeat \U0001F497\n"
              "Open this link in Thrumlet to join: "_s +
                  appLink +
                  u"\n"
                  "My code: K7PQ2M\n"
                  "Don't have Thrumlet yet? Download it free: https://example.test/download"_s);
    // The tests above use their own links, so the built-in download address is checked here.
    EXPECT_TRUE(InviteLinks::defaults().downloadURL.startsWith(u"https://"_s));
}
