// SPDX-License-Identifier: MIT
#include "model/activity_texts.h"

#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

TEST(ActivityTexts, ExactWording) {
    EXPECT_EQ(sendingText(u"💓"_s, u"Mom"_s), u"Sending 💓 to Mom\u2026"_s);
    EXPECT_EQ(sentText(u"💓"_s, u"Code K7PQ2M"_s, u"15:04"_s), u"Sent 💓 to Code K7PQ2M at 15:04"_s);
    EXPECT_EQ(savedText(u"💓"_s, u"Mom"_s), u"Saved 💓. Mom gets it when they're back online."_s);
    EXPECT_EQ(sendFailedText(), u"Couldn't send. Check your internet."_s);
    EXPECT_EQ(receivedOneText(u"💓"_s, u"Dad"_s, u"9:30 AM"_s), u"💓 from Dad at 9:30 AM"_s);
    EXPECT_EQ(receivedManyText(5, u"Dad"_s), u"5 heartbeats from Dad while you were away"_s);
    EXPECT_EQ(loginItemFailedText(u"no space left"_s),
              u"Couldn't change Open at login: no space left"_s);
    EXPECT_EQ(loginItemApprovalText(),
              u"Allow Thrumlet to start at login in your desktop's settings"_s);
    EXPECT_EQ(codeTooShortText(),
              u"That code is too short: a code has at least 6 letters or digits"_s);
}

TEST(ShortTime, HoursAndMinutesInTheLocaleStyle) {
    // The 59 seconds must be cut off, not rounded: 15:04:59 stays 15:04. Neither the hour nor the
    // minute contains "59", so finding it in a text below means that seconds were shown.
    const QDateTime moment(QDate(2026, 3, 14), QTime(15, 4, 59));
    EXPECT_EQ(shortTime(moment, QLocale(QLocale::German, QLocale::Germany)), u"15:04"_s);
    const QString american = shortTime(moment, QLocale(QLocale::English, QLocale::UnitedStates));
    // Start and marker are checked apart, because the space between them comes from Qt's locale
    // data and can be an ordinary or a narrow one.
    EXPECT_TRUE(american.startsWith(u"3:04"_s)) << american.toStdString();
    EXPECT_TRUE(american.contains(u"PM"_s)) << american.toStdString();
    for (const QLocale& locale :
         {QLocale::c(), QLocale(QLocale::Finnish), QLocale(QLocale::Japanese),
          QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        const QString text = shortTime(moment, locale);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains(u"59"_s)) << text.toStdString();
    }
}
