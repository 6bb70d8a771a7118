// SPDX-License-Identifier: MIT
#include "touch/thump_schedule.h"

#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {

void expectTimes(const std::vector<double>& actual, const std::vector<double>& expected,
                 const char* what) {
    // Guards the indexing below. It leaves only this helper, so the label says which case failed
    // while later ones still run.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << ", item " << i;
}

Pattern patternOf(std::vector<double> times) {
    // Events get one fixed strength, as only their times matter to these tests.
    Pattern pattern{u"test"_s, {}, u"Test"_s, {}};
    for (const double t : times)
        pattern.events.push_back({t, 0.5});
    return pattern;
}

} // namespace

TEST(ThumpSchedule, EachPulseIsThreeBurstsAndWaitsForTheOneBefore) {
    expectTimes(burstTimes(*Pattern::find(u"heartbeat"_s)),
                {0, 0.025, 0.05, 0.18, 0.205, 0.23, 0.9, 0.925, 0.95, 1.08, 1.105, 1.13},
                "heartbeat");
    // Due before the previous pulse is over, or even before the start: right after it.
    expectTimes(burstTimes(patternOf({-0.5, 0.0, 0.01})),
                {0, 0.025, 0.05, 0.05, 0.075, 0.1, 0.1, 0.125, 0.15}, "crowded");
    // No events must give an empty list, not a lone burst at 0.
    EXPECT_TRUE(burstTimes(patternOf({})).empty());
}

TEST(ThumpSchedule, BurstsWithinAWindowOfTheLastThumpMakeNoSoundOfTheirOwn) {
    struct Case {
        const char* what;
        std::vector<double> events;
        std::vector<double> thumps;
    };
    // For taps at 0 and 0.06 the bursts fall at 0, 0.025, 0.05, 0.06, 0.085 and 0.11. After the
    // thump at 0, the first burst at least 0.1 later is 0.11. In the crowded case the last burst
    // is at 0.1, exactly a window away, and that is enough.
    const std::vector<Case> cases{
        {"heartbeat: one thump per tap", {0, 0.18, 0.9, 1.08}, {0, 0.18, 0.9, 1.08}},
        {"one tap", {0}, {0}},
        {"taps 60 ms apart: the second sounds at its third burst", {0, 0.06}, {0, 0.11}},
        {"taps exactly a window apart both sound", {0, 0.1}, {0, 0.1}},
        {"a pulse crowded right behind another", {0, 0.05}, {0, 0.1}},
        {"nothing", {}, {}},
    };
    // Patterns go through burstTimes first, since thumps are picked from the bursts as they are
    // really played and not from the event times.
    for (const Case& c : cases)
        expectTimes(thumpTimes(burstTimes(patternOf(c.events))), c.thumps, c.what);
}
