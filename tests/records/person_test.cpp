// SPDX-License-Identifier: MIT
#include "records/person.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {
// QJsonDocument gives an empty object for text that is not a JSON object, so such text would fail
// here for its missing code.
std::optional<Person> decode(const char* json) {
    return Person::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}
// QJsonObject keeps its keys sorted, which is why the expected text has code, mine, name in that
// order.
QByteArray compact(const Person& person) {
    return QJsonDocument(person.toJson()).toJson(QJsonDocument::Compact);
}
} // namespace

// An unset field is left out, but a false one is written, so "not mine" and "not known" stay
// apart.
TEST(PersonJson, WritesOnlyPresentFields) {
    EXPECT_EQ(compact({u"K7PQ2M"_s, {}, {}}), R"({"code":"K7PQ2M"})");
    EXPECT_EQ(compact({u"K7PQ2M"_s, u"Mom"_s, false}),
              R"({"code":"K7PQ2M","mine":false,"name":"Mom"})");
}

// Nulls and unknown keys are not kept, so reading a person and writing it back drops them from the
// text.
TEST(PersonJson, ReadsNullsAsAbsentAndIgnoresUnknownKeys) {
    const auto person = decode(R"({"code":"K7PQ2M","name":null,"mine":null,"colour":"red"})");
    ASSERT_TRUE(person);
    EXPECT_EQ(*person, (Person{u"K7PQ2M"_s, {}, {}}));
    EXPECT_EQ(compact(*person), R"({"code":"K7PQ2M"})");
    EXPECT_EQ(decode(R"({"mine":true,"name":"Dad","code":"X3RT9A"})"),
              (Person{u"X3RT9A"_s, u"Dad"_s, true}));
}

// A wrong type in an optional field fails the person just as a missing code does. Nothing is
// converted: 1 and "yes" are not true. Null is accepted for name and mine, but not for code.
TEST(PersonJson, WrongTypesFailTheWholeObject) {
    for (const char* json : {R"({"name":"Mom"})", R"({"code":7})", R"({"code":null})",
                             R"({"code":"K7PQ2M","mine":"yes"})", R"({"code":"K7PQ2M","name":3})",
                             R"({"code":"K7PQ2M","mine":1})"})
        EXPECT_FALSE(decode(json)) << json;
    EXPECT_FALSE(Person::fromJson(QJsonValue(u"K7PQ2M"_s)));
}

TEST(PeopleList, RoundTripsAndRejectsBadLists) {
    const std::vector<Person> people{{u"K7PQ2M"_s, u"Mom's MacBook Air"_s, {}},
                                     {u"X3RT9A"_s, {}, true}};
    const QByteArray bytes = encodePeople(people);
    EXPECT_EQ(bytes,
              R"([{"code":"K7PQ2M","name":"Mom's MacBook Air"},{"code":"X3RT9A","mine":true}])");
    EXPECT_EQ(decodePeople(bytes), people);
    // An empty list is a valid result, distinct from the nullopt that unreadable text gives.
    EXPECT_EQ(decodePeople("[]"), std::vector<Person>{});
    // One person without a code rejects the whole list, even though the one before it is complete.
    for (const char* bad : {"", "not json", "{}", R"([{"code":"A"},{"name":"B"}])", "[1]"})
        EXPECT_FALSE(decodePeople(bad)) << bad;
}
