// SPDX-License-Identifier: MIT
#include "relay/mailbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {

// Checks how a mailbox answer becomes rows and how repeated rows are held back. JSON text goes
// through parse into mailboxRows, which sorts by id and keeps rows without a usable pattern;
// thumpsOf then leaves those out. HandedOn carries state from call to call, so the order in its
// tests matters: ahead names a row before a read, reading marks the start of a read, and fresh
// takes an answer and returns what was not handed on yet.
QJsonValue parse(const char* text) {
    // The brackets let a bare value such as null pass as a document, since the text inside is then
    // an array element. Text that does not parse gives an empty array, whose first() is undefined.
    return QJsonDocument::fromJson("[" + QByteArray(text) + "]").array().first();
}

} // namespace

TEST(MailboxRows, SortSkipAndDefault) {
    struct Case {
        const char* name;
        const char* answer;
        std::vector<Thump> expected;
    };
    // In the second case the ids count as 3, 0, 0, 0 and -1, so e leads, a, b and d keep the order
    // they came in, and c ends. The two ids at 2^53 and 2^53 + 1 are the same number as doubles; a
    // sort by double would leave "later" in front.
    const Case cases[] = {
        {"rising id order, sender defaults to Partner",
         R"([{"id": 2, "pattern": "tap"}, {"id": 1, "pattern": "heartbeat", "from_name": "Dad's iMac"}])",
         {{u"heartbeat"_s, u"Dad's iMac"_s}, {u"tap"_s, u"Partner"_s}}},
        {"missing and non-integer ids sort as 0, stable among equals",
         R"([{"id": 3, "pattern": "c"}, {"pattern": "a"}, {"id": "9", "pattern": "b"},
             {"id": 1.5, "pattern": "d"}, {"id": -1, "pattern": "e"}])",
         {{u"e"_s, u"Partner"_s},
          {u"a"_s, u"Partner"_s},
          {u"b"_s, u"Partner"_s},
          {u"d"_s, u"Partner"_s},
          {u"c"_s, u"Partner"_s}}},
        {"rows without a string pattern are skipped, non-string sender ignored",
         R"([{"id": 1, "pattern": 5}, {"id": 2}, {"id": 3, "pattern": "r:009", "from_name": 4, "x": 1}])",
         {{u"r:009"_s, u"Partner"_s}}},
        {"ids past 2^53 keep their order",
         R"([{"id": 9007199254740993, "pattern": "later"}, {"id": 9007199254740992, "pattern": "first"}])",
         {{u"first"_s, u"Partner"_s}, {u"later"_s, u"Partner"_s}}},
        {"one non-object row discards the answer", R"([{"id": 1, "pattern": "tap"}, 5])", {}},
        {"not an array", R"({"id": 1, "pattern": "tap"})", {}},
        {"null", "null", {}},
        {"empty", "[]", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thumpsOf(mailboxRows(parse(c.answer))), c.expected) << c.name;
}

TEST(MailboxRows, KeepWholeIdsExactlyAndRowsWithoutAPattern) {
    const auto rows = mailboxRows(parse(R"([{"id": 9007199254740993, "pattern": "b"},
        {"id": 9007199254740992, "pattern": 7}, {"id": 2.5, "pattern": "a"}, {"id": 0}])"));
    // The id 2.5 is not whole, so the row has no id, but it sorts as 0 and stays ahead of the real
    // 0 because it came earlier. Pattern 7 costs the row its thump, not its place.
    const std::vector<MailboxRow> expected{
        {std::nullopt, Thump{u"a"_s, u"Partner"_s}},
        {0, std::nullopt},
        {9'007'199'254'740'992, std::nullopt},
        {9'007'199'254'740'993, Thump{u"b"_s, u"Partner"_s}},
    };
    EXPECT_EQ(rows, expected);
}

TEST(HandedOn, PassesOverRowsOfTheLatestAnswerOnly) {
    const auto row = [](std::optional<qint64> id) {
        return MailboxRow{id, Thump{u"tap"_s, u"Partner"_s}};
    };
    const qint64 big = 9'007'199'254'740'992; // its neighbour has the same double
    HandedOn handedOn;
    // Each answer replaces what is remembered: after 1 and 2^53, the next answer yields only 2^53
    // + 1 and the row without an id, and the one after that forgets 1.
    EXPECT_EQ(handedOn.fresh({row(1), row(big)}).size(), 2u);
    EXPECT_EQ(handedOn.fresh({row(1), row(big), row(big + 1), row(std::nullopt)}),
              (std::vector<MailboxRow>{row(big + 1), row(std::nullopt)}))
        << "a row without an id cannot be recognised";
    EXPECT_TRUE(handedOn.fresh({row(big + 1)}).empty());
    EXPECT_TRUE(handedOn.fresh({}).empty());
    EXPECT_EQ(handedOn.fresh({row(1)}).size(), 1u)
        << "forgotten once an answer came without it (a mailbox that started over)";
    EXPECT_EQ(handedOn.fresh({row(2), row(2), row(3)}), (std::vector<MailboxRow>{row(2), row(3)}))
        << "an id twice in one answer";
}

// A doorbell's row is handed on at once; the read it starts recognises it.
TEST(HandedOn, RowsNamedAheadAreHandedOnOnce) {
    const auto row = [](qint64 id, const QString& pattern = u"tap"_s) {
        return MailboxRow{id, Thump{pattern, u"Dad"_s}};
    };
    struct Case {
        const char* what;
        std::vector<MailboxRow> answer; // of the read that started after the doorbell
        std::vector<MailboxRow> fresh;
    };
    const std::vector<Case> cases{
        {"the read brings it", {row(4), row(7)}, {row(4)}},
        {"the mailbox's row differs from what the doorbell said",
         {row(7, u"heartbeat"_s)},
         {row(7, u"heartbeat"_s)}},
        {"acknowledged elsewhere or never stored", {}, {}},
    };
    for (const Case& c : cases) {
        HandedOn handedOn;
        EXPECT_TRUE(handedOn.ahead(row(7))) << c.what;
        EXPECT_FALSE(handedOn.ahead(row(7))) << c.what << ": the same doorbell twice";
        // Marks that the coming answer belongs to a read begun after the doorbell, so a row 7
        // missing from it is really not in the mailbox.
        handedOn.reading();
        // In the second case id 7 matches but the pattern does not, so the id alone is not enough
        // to hold a row back.
        EXPECT_EQ(handedOn.fresh(c.answer), c.fresh) << c.what;
        EXPECT_TRUE(handedOn.fresh(c.answer).empty())
            << c.what << ": the same answer again, its acknowledgement lost";
    }

    HandedOn handedOn;
    EXPECT_EQ(handedOn.fresh({row(3)}).size(), 1u);
    EXPECT_FALSE(handedOn.ahead(row(3))) << "a read handed it on already";
    // Without an id the row could not be recognised in the later read, and without a thump there
    // is nothing to hand on, so ahead refuses both.
    EXPECT_FALSE(handedOn.ahead(MailboxRow{std::nullopt, Thump{u"tap"_s, u"Dad"_s}}));
    EXPECT_FALSE(handedOn.ahead(MailboxRow{8, std::nullopt}));

    // A read that started before the doorbell may not have seen the row yet, nor may an answer
    // cut at its limit.
    EXPECT_TRUE(handedOn.ahead(row(9)));
    EXPECT_TRUE(handedOn.fresh({row(3)}).empty());
    handedOn.reading();
    // The false marks an answer cut at its limit: row 9 may lie beyond the cut, so its absence
    // must not make HandedOn forget it.
    EXPECT_TRUE(handedOn.fresh({row(3)}, false).empty());
    EXPECT_TRUE(handedOn.fresh({row(9)}).empty()) << "still known as handed on";
}
