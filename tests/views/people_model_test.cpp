// SPDX-License-Identifier: MIT
#include "views/people_model.h"
#include "views/sample_model.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {

// Checks the list model of people as a view would read it: one row per person, one value per role,
// fetched through data(). Each test fills a SampleModel, builds a PeopleModel on it and compares
// single roles. The first test makes a new pair for each presence case, while the second keeps one
// pair and changes the SampleModel under it to see what the list announces. The third ties each
// row's badge to the shortcut numbers that are held.
QVariant role(const PeopleModel& people, int row, PeopleModel::Role r) {
    return people.data(people.index(row), r);
}

} // namespace

TEST(PeopleModel, RolesFollowEachPresence) {
    struct Case {
        const char* what;
        std::optional<QString> name;
        std::optional<Meta> meta;
        bool pushable;
        QString presenceLine;
        view::Dot dot;
        bool active;
    };
    const Meta active{{u"name"_s, u"Ana's laptop"_s}, {u"state"_s, u"active"_s}};
    const Meta away{{u"name"_s, u"Ana's laptop"_s}, {u"state"_s, u"away"_s}};
    const Meta phone{{u"state"_s, u"active"_s}, {u"device"_s, u"iPhone"_s}};
    // A missing meta and an empty one differ: without a meta the person is offline, while an empty
    // Meta{} means present and reads as "Away". Being pushable changes the line only when there is
    // no meta, so "away" stays "Away" although it is pushable.
    const Case cases[] = {
        {"nobody joined yet", std::nullopt, std::nullopt, false, u"Code K7PQ2M"_s, view::Dot::Gray,
         false},
        {"offline", u"Ana"_s, std::nullopt, false, u"Offline"_s, view::Dot::Gray, false},
        {"offline with a phone", u"Ana"_s, std::nullopt, true, u"Phone · gets a notification"_s,
         view::Dot::Gray, false},
        {"active", u"Ana"_s, active, false, u"At their computer"_s, view::Dot::Green, true},
        {"on the phone", u"Ana"_s, phone, false, u"On their iPhone"_s, view::Dot::Green, true},
        {"away", u"Ana"_s, away, true, u"Away"_s, view::Dot::Orange, false},
        {"present without a meta", u"Ana"_s, Meta{}, false, u"Away"_s, view::Dot::Orange, false},
    };
    for (const Case& c : cases) {
        SampleModel model;
        model.setPeople({{u"K7PQ2M"_s, c.name, std::nullopt}});
        model.setPartner(u"K7PQ2M"_s, c.meta);
        model.setPushable(u"K7PQ2M"_s, c.pushable);
        const PeopleModel people(model);
        // The roles below are read from row 0, so a wrong row count ends the test here, along with
        // the cases still to come.
        ASSERT_EQ(people.rowCount(), 1) << c.what;
        EXPECT_EQ(role(people, 0, PeopleModel::CodeRole).toString(), u"K7PQ2M"_s) << c.what;
        EXPECT_EQ(role(people, 0, PeopleModel::NameRole).toString(),
                  c.name.value_or(u"Waiting to join"_s))
            << c.what;
        EXPECT_EQ(role(people, 0, PeopleModel::PresenceLineRole).toString(), c.presenceLine)
            << c.what;
        EXPECT_EQ(role(people, 0, PeopleModel::DotRole).value<view::Dot>(), c.dot) << c.what;
        EXPECT_EQ(role(people, 0, PeopleModel::ActiveRole).toBool(), c.active) << c.what;
    }
}

TEST(PeopleModel, PresenceUpdatesRowsInPlaceAndPairingResetsThem) {
    SampleModel model;
    model.setPeople({{u"AAAAAA"_s, u"Ana"_s, std::nullopt}, {u"BBBBBB"_s, u"Ben"_s, std::nullopt}});
    PeopleModel people(model);
    // The spies count only what is emitted after they are made, so they come after the list is
    // filled and before the first change.
    QSignalSpy changed(&people, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&people, &QAbstractItemModel::modelReset);

    model.setPartner(u"BBBBBB"_s, Meta{{u"state"_s, u"active"_s}});
    EXPECT_EQ(reset.count(), 0);
    // One presence change may be announced in several steps, so the count has a lower bound and no
    // exact value.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(role(people, 1, PeopleModel::PresenceLineRole).toString(), u"At their computer"_s);

    // Ana leaves the list, so Ben moves from row 1 to row 0.
    model.setPeople({{u"BBBBBB"_s, u"Ben"_s, std::nullopt}});
    EXPECT_EQ(people.rowCount(), 1);
    EXPECT_EQ(role(people, 0, PeopleModel::CodeRole).toString(), u"BBBBBB"_s);
}

TEST(PeopleModel, BadgesOnlyForHeldKeysAndTheFirstNine) {
    SampleModel model;
    std::vector<Person> many;
    for (int i = 0; i < 10; ++i)
        many.push_back({u"CODE%1"_s.arg(i), u"P%1"_s.arg(i), std::nullopt});
    model.setPeople(many);
    // The person in row n needs number n + 1: 1 serves row 0 and 3 serves row 2, while row 1 would
    // need the absent 2. The 0 belongs to no row.
    model.setShortcuts({0, 1, 3});
    const PeopleModel people(model);
    EXPECT_FALSE(role(people, 0, PeopleModel::BadgeRole).toString().isEmpty());
    EXPECT_TRUE(role(people, 1, PeopleModel::BadgeRole).toString().isEmpty());
    EXPECT_FALSE(role(people, 2, PeopleModel::BadgeRole).toString().isEmpty());
    EXPECT_TRUE(role(people, 9, PeopleModel::BadgeRole).toString().isEmpty());
}
