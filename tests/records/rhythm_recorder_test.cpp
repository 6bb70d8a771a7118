// SPDX-License-Identifier: MIT
#include "records/rhythm_recorder.h"

#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {

struct Tapping {
    // Seconds on some steady clock, far from zero as a real one is.
    std::vector<double> taps;
    std::vector<bool> taken;
    QString code;
};

} // namespace

TEST(RhythmRecorder, TurnsTapsIntoTheCodeOfTheirTimesFromTheFirst) {
    const Tapping cases[] = {
        {{1000.0}, {true}, u"r:009"_s},
        {{1000.0, 1000.5, 1001.25}, {true, true, true}, u"r:0091e93h9"_s},
        // A bounce right after a tap, and a tap a whole gap after, which counts.
        {{1000.0, 1000.04, 1000.1, 1000.2}, {true, false, true, true}, u"r:0090a90k9"_s},
        // Time going backwards is a bounce too.
        {{1000.0, 999.5, 1000.3}, {true, false, true}, u"r:0090u9"_s},
        // The last moment the code can carry ends the recording; a tap there is not taken.
        {{1000.0, 1001.5, 1003.0, 1003.99, 1004.0},
         {true, true, true, true, false},
         u"r:0094698c9b39"_s},
        // A pause ends it.
        {{1000.0, 1001.0, 1003.0}, {true, true, false}, u"r:0092s9"_s},
    };
    for (const Tapping& c : cases) {
        RhythmRecorder recorder;
        std::vector<bool> taken;
        for (const double at : c.taps)
            taken.push_back(recorder.tap(at));
        EXPECT_EQ(taken, c.taken) << c.code.toStdString();
        const auto rhythm = recorder.rhythm();
        ASSERT_TRUE(rhythm) << c.code.toStdString();
        EXPECT_EQ(rhythm->id, c.code);
        EXPECT_EQ(rhythm->name, u"Your rhythm"_s);
        // What a receiver decodes is what was recorded.
        ASSERT_TRUE(Pattern::find(rhythm->id));
        EXPECT_EQ(Pattern::find(rhythm->id)->events, rhythm->events);
    }
}

TEST(RhythmRecorder, TakesAsManyTapsAsTheCodeCarriesAndNoMore) {
    RhythmRecorder recorder;
    for (int i = 0; i < Pattern::rhythmBeats; ++i) {
        EXPECT_FALSE(recorder.overAt(50.0 + i * 0.3));
        EXPECT_TRUE(recorder.tap(50.0 + i * 0.3)) << i;
    }
    EXPECT_TRUE(recorder.overAt(50.0 + 2.7));
    EXPECT_EQ(recorder.endsAt(), 50.0 + 2.7);
    EXPECT_FALSE(recorder.tap(50.0 + 3.0));
    EXPECT_EQ(recorder.count(), Pattern::rhythmBeats);
    EXPECT_EQ(recorder.rhythm()->id.size(), 2 + 3 * Pattern::rhythmBeats);
}

TEST(RhythmRecorder, EndsAtThePauseOrTheLongestRhythmWhicheverComesFirst) {
    RhythmRecorder recorder;
    EXPECT_FALSE(recorder.endsAt());
    EXPECT_FALSE(recorder.overAt(1e9)) << "waiting for the first tap ends nothing";
    EXPECT_FALSE(recorder.rhythm());

    recorder.tap(10.0);
    EXPECT_EQ(recorder.endsAt(), 10.0 + RhythmRecorder::endingPause);
    recorder.tap(11.5);
    recorder.tap(13.0);
    EXPECT_EQ(recorder.endsAt(), 10.0 + Pattern::rhythmLength);
    EXPECT_FALSE(recorder.overAt(13.99));
    EXPECT_TRUE(recorder.overAt(14.0));
}
