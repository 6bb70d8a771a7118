// SPDX-License-Identifier: MIT
#include "records/invite.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

TEST(Invite, FourLinesWithTheCodeTwice) {
    const InviteLinks links{u"https://example.test"_s, u"https://example.test/download"_s};
    EXPECT_EQ(inviteText(u"K7PQ2M"_s, links),
              u"Join me on Thrumlet so we can feel each other's heartbeat \U0001F497\n"
              "My code: K7PQ2M\n"
              "Open it here: https://example.test/join/K7PQ2M\n"
              "Don't have Thrumlet yet? Download it free: https://example.test/download"_s);
}

TEST(Invite, AnotherBackendIsNamedOnAFifthLine) {
    const InviteLinks links{u"https://example.test"_s, u"https://example.test/download"_s};
    const QStringList lines =
        inviteText(u"K7PQ2M"_s, links, u"https://thrumlet.example.org"_s).split(u'\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[4], u"We meet on the backend https://thrumlet.example.org (thrumlet --backend "
                        "https://thrumlet.example.org)"_s);
}

TEST(Invite, DefaultsAreSecureAddresses) {
    const InviteLinks links = InviteLinks::defaults();
    EXPECT_TRUE(links.siteURL.startsWith(u"https://"_s));
    EXPECT_TRUE(links.downloadURL.startsWith(u"https://"_s));
    EXPECT_FALSE(inviteText(u"ABC"_s).endsWith(u'\n'));
}
