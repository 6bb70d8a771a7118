// SPDX-License-Identifier: MIT
#include "model/activity_texts.h"
#include "model/quick_send.h"
#include "views/view_logic.h"

#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::view;
using namespace Qt::StringLiterals;

// Checks the functions that turn plain facts into what the views show: words, dots, badges,
// initials and hints. They take values and return values, so no application, model or window is
// set up, and most tests run a table of cases. Some results feed the next call: slot() finds a
// person's place for badge(), and isActive() reads a meta for presenceDot(). Much of what is fixed
// here is precedence, that is, which fact wins when several hold at once.
TEST(ViewLogic, ConnectionPill) {
    struct Case {
        QString summary;
        bool allConnected;
        qsizetype people;
        Pill expected;
    };
    // Green needs everyone connected, grey goes with nobody added, and orange covers the rest. The
    // summary gives way to "Live" only for green.
    const Case cases[] = {
        {u"Connected"_s, true, 2, {Dot::Green, u"Live"_s}},
        {u"Connected 1 of 2"_s, false, 2, {Dot::Orange, u"Connected 1 of 2"_s}},
        // The words are shown as they are; only the fact makes the pill live.
        {u"Connected"_s, false, 1, {Dot::Orange, u"Connected"_s}},
        {u"No one added yet"_s, false, 0, {Dot::Gray, u"No one added yet"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(connectionPill(c.summary, c.allConnected, c.people), c.expected)
            << c.summary.toStdString();
}

TEST(ViewLogic, TargetOutlineNeedsTwoPeopleAndFollowsTheQuickSendCode) {
    const QStringList one{u"AAAAAA"_s};
    const QStringList two{u"AAAAAA"_s, u"BBBBBB"_s};
    // With one person there is nobody to tell apart, so no outline is drawn even when that person
    // is the chosen one.
    EXPECT_FALSE(isTarget(one, u"AAAAAA"_s, u"AAAAAA"_s));
    EXPECT_FALSE(isTarget(one, {}, u"AAAAAA"_s));
    // With no code chosen, the first person in the list is the target.
    EXPECT_TRUE(isTarget(two, {}, u"AAAAAA"_s));
    EXPECT_FALSE(isTarget(two, {}, u"BBBBBB"_s));
    EXPECT_TRUE(isTarget(two, u"BBBBBB"_s, u"BBBBBB"_s));
    EXPECT_FALSE(isTarget(two, u"BBBBBB"_s, u"AAAAAA"_s));
    EXPECT_EQ(quickSendCode({}, {}), QString());
}

TEST(ViewLogic, BadgesForTheFirstNinePeopleWhoseKeyIsHeld) {
    QStringList codes;
    for (int i = 0; i < 11; ++i)
        codes.append(u"CODE%1"_s.arg(i));
    // CODE1 now stands at positions 1 and 11. Its badge below is still Ctrl+Alt+2, so the first
    // position counts.
    codes.append(u"CODE1"_s);
    // 0 stands for the T key and 1 to 9 for the people in list order, so CODE0 at position 0 needs
    // 1.
    const QList<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(badge(slot(codes, u"CODE0"_s), all),
              (Badge{u"Ctrl+Alt+1"_s, u"Press Ctrl+Alt+1 anywhere to send a heartbeat"_s}));
    EXPECT_EQ(badge(slot(codes, u"CODE1"_s), all)->text, u"Ctrl+Alt+2"_s);
    EXPECT_EQ(badge(slot(codes, u"CODE8"_s), all)->tooltip,
              u"Press Ctrl+Alt+9 anywhere to send a heartbeat"_s);
    // CODE9 is the tenth person and CODE10 the eleventh, both past the last digit. NOPE isn't in
    // the list at all, and its slot can still be handed to badge().
    EXPECT_FALSE(badge(slot(codes, u"CODE9"_s), all));
    EXPECT_FALSE(badge(slot(codes, u"CODE10"_s), all));
    EXPECT_FALSE(badge(slot(codes, u"NOPE"_s), all));

    // Only keys the desktop holds get a badge; T alone gives none.
    EXPECT_FALSE(badge(slot(codes, u"CODE0"_s), {}));
    EXPECT_FALSE(badge(slot(codes, u"CODE0"_s), {0}));
    // CODE1 is the second person and needs 2, which is not held; CODE2 needs 3, which is.
    EXPECT_FALSE(badge(slot(codes, u"CODE1"_s), {0, 1, 3}));
    EXPECT_TRUE(badge(slot(codes, u"CODE2"_s), {0, 1, 3}));
}

TEST(ViewLogic, PresenceLineAndDot) {
    const Meta active{{u"state"_s, u"active"_s}};
    const Meta phone{{u"state"_s, u"active"_s}, {u"device"_s, u"iPhone"_s}};
    const Meta companion{{u"state"_s, u"active"_s}, {u"device"_s, u"phone"_s}};
    const Meta awayCompanion{{u"state"_s, u"away"_s}, {u"device"_s, u"phone"_s}};
    const Meta away{{u"state"_s, u"away"_s}, {u"device"_s, u"iPhone"_s}};
    // The state is compared with its case: "Active" is not "active" and counts as away.
    const Meta odd{{u"state"_s, u"Active"_s}};
    struct Case {
        std::optional<QString> name;
        std::optional<Meta> meta;
        bool pushable;
        QString line;
        Dot dot;
    };
    // Without a name the line shows the code whatever else is known, while the dot still follows
    // the meta. With a name, the device matters only while the state is active, and being pushable
    // only when there is no meta.
    const Case cases[] = {
        {std::nullopt, active, false, u"Code K7PQ2M"_s, Dot::Green},
        {std::nullopt, std::nullopt, true, u"Code K7PQ2M"_s, Dot::Gray},
        {u"Mom"_s, phone, false, u"On their iPhone"_s, Dot::Green},
        {u"Mom"_s, companion, false, u"On their phone"_s, Dot::Green},
        {u"Mom"_s, awayCompanion, false, u"Away"_s, Dot::Orange},
        {u"Mom"_s, active, true, u"At their computer"_s, Dot::Green},
        {u"Mom"_s, away, false, u"Away"_s, Dot::Orange},
        {u"Mom"_s, odd, false, u"Away"_s, Dot::Orange},
        {u"Mom"_s, Meta{}, false, u"Away"_s, Dot::Orange},
        {u"Mom"_s, std::nullopt, true, u"Phone · gets a notification"_s, Dot::Gray},
        {u"Mom"_s, std::nullopt, false, u"Offline"_s, Dot::Gray},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(presenceLine(u"K7PQ2M"_s, c.name, c.meta, c.pushable), c.line);
        EXPECT_EQ(presenceDot(c.meta.has_value(), isActive(c.meta)), c.dot) << c.line.toStdString();
    }
    // Active wins even without presence. The table can't reach this pair, because isActive() is
    // false there for a missing meta.
    EXPECT_EQ(presenceDot(false, true), Dot::Green);
}

TEST(ViewLogic, JoinCountsUserPerceivedCharacters) {
    struct Case {
        QString entry;
        bool enabled;
    };
    // The entry is counted as typed: "ab-c d!" has only four letters but seven characters, which
    // is enough for the six needed. The last case holds ten code units and still counts as five,
    // since each accent joins its letter.
    const Case cases[] = {
        {u""_s, false},
        {u"ABCDE"_s, false},
        {u"ABCDEF"_s, true},
        {u"ab-c d!"_s, true},
        // Five flags are ten scalars but five characters.
        {u"🇩🇪🇫🇷🇮🇹🇪🇸🇬🇧"_s, false},
        {u"🇩🇪🇫🇷🇮🇹🇪🇸🇬🇧🇵🇱"_s, true},
        {u"e\u0301e\u0301e\u0301e\u0301e\u0301"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinEnabled(c.entry), c.enabled) << c.entry.toStdString();
}

TEST(ViewLogic, AddSectionStates) {
    // While nobody has been added the section is open either way; the flag matters from the first
    // person on.
    EXPECT_EQ(addSection(0, false), AddSection::OpenForFirst);
    EXPECT_EQ(addSection(0, true), AddSection::OpenForFirst);
    EXPECT_EQ(addSection(1, false), AddSection::Collapsed);
    EXPECT_EQ(addSection(3, true), AddSection::OpenAdding);
}

TEST(ViewLogic, Initials) {
    struct Case {
        std::optional<QString> name;
        QString expected;
    };
    // At most two words count, so "Mom's MacBook Air" gives "MM". The result can be longer than
    // two letters, since ß becomes "SS" in upper case and an accent stays with its letter. A
    // missing, empty or blank name gives "?".
    const Case cases[] = {
        {u"Mom's MacBook Air"_s, u"MM"_s},
        {u"  Dad  "_s, u"D"_s},
        {std::nullopt, u"?"_s},
        {u""_s, u"?"_s},
        {u"   "_s, u"?"_s},
        {u"ßen anna"_s, u"SSA"_s},
        {u"e\u0301lise noor"_s, u"E\u0301N"_s},
        // Only the plain space separates names.
        {u"anna\u00A0lee bo"_s, u"AB"_s},
        {u"🙂 smile"_s, u"🙂S"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(initials(c.name), c.expected) << c.name.value_or(u"<none>"_s).toStdString();
}

TEST(ViewLogic, HeartCaptionAndHint) {
    EXPECT_EQ(heartCaption(u"K7PQ2M"_s, u"Mom"_s), u"Send to Mom"_s);
    // No code means nobody to send to, so the caption is empty even though a name is given.
    EXPECT_EQ(heartCaption({}, u"Mom"_s), QString());
    struct Case {
        bool fourFingerTap;
        bool quickKey;
        QString hint;
    };
    // All four combinations of tap and key. Without the key, the hint names the command to bind
    // instead, after the tap if there is one.
    const Case cases[] = {
        {true, true, u"Ctrl+Alt+T or double-tap with four fingers"_s},
        {false, true, u"or press Ctrl+Alt+T anywhere"_s},
        {true, false,
         u"or double-tap with four fingers, or bind a key to thrumlet --quick-send 0"_s},
        {false, false, u"or bind a key to thrumlet --quick-send 0"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(heartHint(c.fourFingerTap, c.quickKey), c.hint);
    EXPECT_EQ(heartHintTooltip(true), QString());
    EXPECT_TRUE(heartHintTooltip(false).contains(u"thrumlet --quick-send 0"_s));
}

TEST(ViewLogic, StatusLine) {
    // With nothing waiting, touch makes no difference. With something waiting it changes the words
    // but not the icon, so only the icon is compared in this loop.
    for (const bool touch : {false, true}) {
        EXPECT_FALSE(statusLine({}, 0, touch));
        EXPECT_EQ(statusLine(u"Sent"_s, 0, touch), (StatusLine{StatusIcon::Twinkle, u"Sent"_s}));
        EXPECT_EQ(statusLine({}, 1, touch)->icon, StatusIcon::Hand);
    }
    // Waiting heartbeats push aside the last message, "Sent".
    EXPECT_EQ(statusLine(u"Sent"_s, 2, true),
              (StatusLine{StatusIcon::Hand, u"Rest a finger on the touchpad to feel it"_s}));
    EXPECT_EQ(statusLine(u"Sent"_s, 2, false),
              (StatusLine{StatusIcon::Hand, u"It plays as soon as you're back at the computer"_s}));

    // A problem with the server explains the rest, but heartbeats waiting to be felt still win.
    const QString problem = u"Can't reach the server at 127.0.0.1:54321."_s;
    EXPECT_EQ(statusLine({}, 0, true, problem), (StatusLine{StatusIcon::ServerProblem, problem}));
    // The problem also replaces the last message, so the order is waiting heartbeats, then the
    // problem, then the message.
    EXPECT_EQ(statusLine(u"Sent"_s, 0, true, problem)->text, problem);
    EXPECT_EQ(statusLine(u"Sent"_s, 1, true, problem)->icon, StatusIcon::Hand);
}

TEST(ViewLogic, ReceiptLineSaysWhatBecameOfTheNewestHeartbeat) {
    // 10:42 is local time, stored as UTC. One hour east of UTC that is 09:42, and the line has to
    // show 10:42 again.
    const QDateTime felt = QDateTime(QDate(2026, 12, 19), QTime(10, 42)).toUTC();
    // No receipt gives an empty line. With one, the felt time decides first, then the flag chooses
    // between delivered and still waiting.
    EXPECT_EQ(view::receiptLine(std::nullopt), u""_s);
    EXPECT_EQ(view::receiptLine(Receipt{1, false, std::nullopt}), u"Waiting to be felt"_s);
    EXPECT_EQ(view::receiptLine(Receipt{1, true, std::nullopt}), u"Delivered"_s);
    // The expected time is formatted with the default locale, so the check holds whatever the time
    // zone and clock style of the machine.
    EXPECT_EQ(view::receiptLine(Receipt{1, true, felt}),
              u"Felt at "_s + shortTime(felt.toLocalTime(), QLocale()))
        << "in local time";
}
