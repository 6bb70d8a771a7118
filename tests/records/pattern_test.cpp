// SPDX-License-Identifier: MIT
#include "records/pattern.h"

#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

// Checks the catalogue by position, so a new or moved entry has to be reflected here. Each event
// is a time in seconds from the start and a strength from 0 to 1.
TEST(PatternCatalogue, EntriesInOrderWithTheirEvents) {
    const auto& all = Pattern::all();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], (Pattern{u"heartbeat"_s,
                               u"\U0001F493"_s,
                               u"Heartbeat"_s,
                               {{0.0, 1.0}, {0.18, 0.7}, {0.9, 1.0}, {1.08, 0.7}}}));
    EXPECT_EQ(all[1], (Pattern{u"tap"_s, u"\U0001F446"_s, u"Tap"_s, {{0.0, 0.7}}}));
    EXPECT_EQ(
        all[2],
        (Pattern{u"double"_s, u"\u270C\uFE0F"_s, u"Double tap"_s, {{0.0, 1.0}, {0.25, 1.0}}}));
    // Looking an entry up by its id must give back the same entry that all() lists.
    for (const Pattern& entry : all)
        EXPECT_EQ(Pattern::find(entry.id), entry);
}

TEST(PatternFind, RejectsWhatIsNeitherCatalogueNorValidRhythm) {
    // After "r:" come groups of three characters: two base-36 digits for hundredths of a second
    // and one decimal digit for the strength. Catalogue ids and the prefix are case-sensitive, so
    // "Heartbeat" and "R:009" fail. b5 is 11 * 36 + 5 = 401 hundredths, just past the limit, and
    // the last code has eleven groups where ten are the most.
    const QString rejected[] = {
        u"Heartbeat"_s,
        u"nope"_s,
        u""_s,
        u"R:009"_s,
        u"r:"_s,         // no groups
        u"r:0a"_s,       // not a multiple of three
        u"r:0ax"_s,      // level is not a digit
        u"r:00+"_s,      // a sign is no level
        u"r:zz9"_s,      // 12.95 s
        u"r:b59"_s,      // 4.01 s
        u"r:-9"_s,       // sign without digit leaves too few characters
        u"r:+-9"_s,      // sign without a digit after it
        u"r:-_9"_s,      // not a base-36 digit
        u"r:0\u00e95"_s, // non-ASCII
        u"r:"_s + u"009"_s.repeated(11),
    };
    for (const QString& id : rejected)
        EXPECT_FALSE(Pattern::find(id)) << id.toStdString();
}

TEST(PatternFind, DecodesRhythmCodes) {
    struct Case {
        QString id;
        std::vector<PatternEvent> events;
    };
    // b4 is 11 * 36 + 4 = 400 hundredths, the latest time allowed. Upper-case digits count too, so
    // 0Z is 35 hundredths, and a sign may take the place of the first digit, so -1 is -0.01 s. The
    // strength digit is divided by nine: 5 gives 5/9. Events come out sorted by time, whatever
    // their order in the code.
    const Case cases[] = {
        {u"r:b49"_s, {{4.0, 1.0}}},
        {u"r:0Z5"_s, {{0.35, 5 / 9.0}}},
        {u"r:-19"_s, {{-0.01, 1.0}}},
        {u"r:+11"_s, {{0.01, 1 / 9.0}}},
        {u"r:0z5009"_s, {{0.0, 1.0}, {0.35, 5 / 9.0}}},
        // equal times keep the order of the code
        {u"r:011012"_s, {{0.01, 1 / 9.0}, {0.01, 2 / 9.0}}},
    };
    for (const Case& c : cases) {
        const auto pattern = Pattern::find(c.id);
        // Stops the test before the optional is dereferenced below.
        ASSERT_TRUE(pattern) << c.id.toStdString();
        // The id stays exactly as it was given, upper-case digits included.
        EXPECT_EQ(pattern->id, c.id);
        EXPECT_EQ(pattern->name, u"Their rhythm"_s);
        EXPECT_EQ(pattern->emoji, u"\U0001FAC0"_s);
        EXPECT_EQ(pattern->events, c.events) << c.id.toStdString();
    }
    EXPECT_TRUE(Pattern::find(u"r:"_s + u"009"_s.repeated(10)));
}

TEST(PatternRhythm, EncodesQuantisedAndClampedTaps) {
    // Times are rounded to hundredths and strengths to ninths: 0.35 s is 35, written 0z; 0.5 * 9 =
    // 4.5 rounds up to 5; 3.99 s is 399 = 11 * 36 + 3, written b3.
    const auto worked = Pattern::rhythm({{0.0, 1.0}, {0.35, 0.5}, {3.99, 0.0}});
    ASSERT_TRUE(worked);
    EXPECT_EQ(worked->id, u"r:0090z5b30"_s);
    EXPECT_EQ(worked->name, u"Your rhythm"_s);
    EXPECT_EQ(worked->emoji, u"\U0001FAC0"_s);
    ASSERT_EQ(worked->events.size(), 3u);
    EXPECT_DOUBLE_EQ(worked->events[1].t, 0.35);
    EXPECT_EQ(worked->events[0].strength, 1.0);

    struct Case {
        PatternEvent tap;
        QString code;
    };
    // Out-of-range taps are pulled to the nearest limit instead of being refused: 5 s becomes 4 s,
    // a negative time becomes 0, and strength stays between 0 and 1. Halves round up, so 0.005 s
    // becomes one hundredth.
    const Case clamps[] = {
        {{5.0, 1.0}, u"r:b49"_s},  {{-1.0, 1.0}, u"r:009"_s},  {{0.0, 2.0}, u"r:009"_s},
        {{0.0, -0.5}, u"r:000"_s}, {{0.005, 1.0}, u"r:019"_s}, {{0.0, 0.5}, u"r:005"_s},
    };
    for (const Case& c : clamps)
        EXPECT_EQ(Pattern::rhythm({c.tap})->id, c.code) << c.code.toStdString();

    // taps are written in the given order, events come back sorted
    const auto unsorted = Pattern::rhythm({{0.5, 1.0}, {0.1, 1.0}});
    // 0.5 s is 50 = 1 * 36 + 14, written 1e, and it stays ahead of 0a in the code.
    EXPECT_EQ(unsorted->id, u"r:1e90a9"_s);
    EXPECT_EQ(unsorted->events.front().t, 0.1);
}

TEST(PatternRhythm, TapCountLimits) {
    EXPECT_FALSE(Pattern::rhythm({}));
    // Eleven taps are refused outright, not cut down to ten.
    EXPECT_FALSE(Pattern::rhythm(std::vector<PatternEvent>(11, {0.0, 1.0})));
    const auto ten = Pattern::rhythm(std::vector<PatternEvent>(10, {0.0, 1.0}));
    ASSERT_TRUE(ten);
    // Two characters of prefix and ten groups of three.
    EXPECT_EQ(ten->id.size(), 32);
}
