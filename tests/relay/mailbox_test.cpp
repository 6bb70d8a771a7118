// SPDX-License-Identifier: MIT
#include "relay/mailbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {

QJsonValue parse(const char* text) {
    return QJsonDocument::fromJson("[" + QByteArray(text) + "]").array().first();
}

} // namespace

TEST(MailboxRows, SortSkipAndDefault) {
    struct Case {
        const char* name;
        const char* answer;
        std::vector<Thump> expected;
    };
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
