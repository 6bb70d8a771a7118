// SPDX-License-Identifier: MIT
#include "model/presence_rules.h"
#include "model/receiving.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

// Seconds without input decide the state, and the limit itself already counts as away: 119.999 is
// still active, 120.0 is not.
TEST(PresenceState, AwayFromTwoMinutesOn) {
    EXPECT_EQ(presenceState(119.999), u"active"_s);
    EXPECT_EQ(presenceState(120.0), u"away"_s);
    // With no idle reading at all the person is taken as active, so a machine that cannot measure
    // idle time never shows as away.
    EXPECT_EQ(presenceState(std::nullopt), u"active"_s);
}

TEST(PresenceTimestamp, TwentyCharactersInUtc) {
    // Berlin is one hour ahead of UTC in January, so 19:04:05 becomes 18:04:05. The 678
    // milliseconds are dropped rather than rounded, which would have given second 06 and a longer
    // text.
    const QDateTime berlin(QDate(2026, 1, 31), QTime(19, 4, 5, 678), QTimeZone("Europe/Berlin"));
    EXPECT_EQ(presenceTimestamp(berlin), u"2026-01-31T18:04:05Z"_s);
}

TEST(PartnerMeta, LatestOtherDeviceWins) {
    // ME holds the newest time, second 09, so leaving out the own code is what lets another entry
    // win. Among the rest r3 at second 02 beats r2 at 01, and r4, which has no time, must not
    // displace either.
    const PresenceMap presence{
        {u"ME"_s, {{u"r1"_s, {{u"at"_s, u"2026-01-01T00:00:09Z"_s}, {u"name"_s, u"me"_s}}}}},
        {u"A"_s, {{u"r2"_s, {{u"at"_s, u"2026-01-01T00:00:01Z"_s}, {u"name"_s, u"early"_s}}}}},
        {u"B"_s,
         {{u"r3"_s, {{u"at"_s, u"2026-01-01T00:00:02Z"_s}, {u"name"_s, u"later"_s}}},
          {u"r4"_s, {{u"name"_s, u"no time"_s}}}}},
    };
    EXPECT_EQ(partnerMeta(presence, u"ME"_s)->value(u"name"_s), u"later"_s);
    // Presence that holds only the own device gives no partner, the same as an empty map.
    EXPECT_FALSE(partnerMeta({{u"ME"_s, {{u"r1"_s, {}}}}}, u"ME"_s));
    EXPECT_FALSE(partnerMeta({}, u"ME"_s));
    // A missing time only loses against entries that have one. A sole partner without it is still
    // found.
    const auto timeless = partnerMeta({{u"A"_s, {{u"r"_s, {{u"name"_s, u"x"_s}}}}}}, u"ME"_s);
    ASSERT_TRUE(timeless);
    EXPECT_EQ(timeless->value(u"name"_s), u"x"_s);
}

TEST(ConnectionSummary, CountsExactlyConnected) {
    using Kind = ConnectionState::Kind;
    const std::vector<Person> two{{u"A"_s, {}, {}}, {u"B"_s, {}, {}}};
    struct Case {
        std::vector<Person> people;
        ConnectionStates states;
        QString summary;
        bool all;
    };
    // The summary counts people whose own code is exactly connected, out of the people listed, not
    // out of the states. A state for A with nobody listed therefore changes nothing, and an empty
    // list is not "all connected" even though no one is missing.
    const Case cases[] = {
        {{}, {}, u"No one added yet"_s, false},
        {{}, {{u"A"_s, {Kind::connected}}}, u"No one added yet"_s, false},
        {two, {{u"A"_s, {Kind::connected}}, {u"B"_s, {Kind::connected}}}, u"Connected"_s, true},
        {two,
         {{u"A"_s, {Kind::connected}}, {u"B"_s, {Kind::connecting}}},
         u"Connected 1 of 2"_s,
         false},
        {two,
         {{u"A"_s, {Kind::offline}}, {u"B"_s, {Kind::connected}}},
         u"Connected 1 of 2"_s,
         false},
        {two,
         {{u"A"_s, {Kind::connected}}, {u"B"_s, {Kind::notPaired}}},
         u"Connected 1 of 2"_s,
         false},
        // A reason that reads like success is still a refused join.
        {two,
         {{u"A"_s, {Kind::connected}}, {u"B"_s, {Kind::joinFailed, u"Connected"_s}}},
         u"Connected 1 of 2"_s,
         false},
        // A code no longer paired does not stand in for one that is.
        {two,
         {{u"A"_s, {Kind::connected}}, {u"C"_s, {Kind::connected}}},
         u"Connected 1 of 2"_s,
         false},
        {{{u"A"_s, {}, {}}}, {}, u"Connected 0 of 1"_s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(connectionSummary(c.people, c.states), c.summary) << c.summary.toStdString();
        EXPECT_EQ(allConnected(c.people, c.states), c.all) << c.summary.toStdString();
    }
}

// The limiter has room for 2. "no-such" takes the first place and B's heartbeat the second, so C
// is turned away. The unknown pattern is dropped only after it was counted, which leaves one
// accepted heartbeat but two recorded times.
TEST(AcceptThumps, LimiterCountsUnknownPatternsThenDropsThem) {
    RateLimiter limiter(2);
    const std::vector<Thump> thumps{
        {u"no-such"_s, u"A"_s}, {u"heartbeat"_s, u"B"_s}, {u"heartbeat"_s, u"C"_s}};
    const std::vector<ReceivedHeartbeat> accepted = acceptThumps(thumps, limiter, 100.0);
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].from, u"B"_s);
    EXPECT_EQ(accepted[0].pattern.id, u"heartbeat"_s);
    EXPECT_EQ(limiter.times.size(), 2u);
    // The second batch comes 30 seconds after the first, so the window must be longer than that.
    EXPECT_TRUE(acceptThumps(thumps, limiter, 130.0).empty()) << "the window is still full";
}

// With touch monitoring the finger alone decides: 60 idle seconds do not matter while it rests,
// and fresh input does not help once it is lifted. Without it the finger flag is ignored and input
// must be less than 0.5 seconds old, so 0.49 passes and 0.5 fails.
TEST(ReadyToFeel, TouchFramesDecideWhereTheyExistOtherwiseRecentInput) {
    struct Case {
        bool touchMonitoring;
        bool fingerOnPad;
        std::optional<double> idle;
        bool ready;
    };
    const std::vector<Case> cases{
        {true, true, 60.0, true},
        {true, false, 0.0, false},
        {false, false, 0.0, true},
        {false, false, 0.49, true},
        {false, false, 0.5, false},
        {false, true, 3.0, false},
        {false, false, std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readyToFeel(c.touchMonitoring, c.fingerOnPad, c.idle), c.ready)
            << c.touchMonitoring << c.fingerOnPad << c.idle.value_or(-1);
}
