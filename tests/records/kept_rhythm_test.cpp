// SPDX-License-Identifier: MIT
#include "records/kept_rhythm.h"

#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

// Compares the stored bytes as well as the decoded list, so a renamed key or a changed order fails
// even when encoder and decoder still agree with each other.
TEST(KeptRhythms, RoundTripInOrder) {
    const std::vector<KeptRhythm> rhythms{{u"r:0090z5"_s, u"Ours"_s}, {u"r:009"_s, u"Knock"_s}};
    const QByteArray bytes = encodeKeptRhythms(rhythms);
    EXPECT_EQ(bytes, R"([{"code":"r:0090z5","name":"Ours"},{"code":"r:009","name":"Knock"}])");
    EXPECT_EQ(decodeKeptRhythms(bytes), rhythms);
    EXPECT_TRUE(decodeKeptRhythms(encodeKeptRhythms({})).empty());
}

// One unusable entry costs only itself. "heartbeat" is a catalogue id and not a rhythm code; zz is
// 35 * 36 + 35 = 1295 hundredths, past the four seconds a code may span; a blank name, a number
// for a name's code and a bare string are passed over. Of two entries with the same code the first
// stays, so "Again" is lost.
TEST(KeptRhythms, ReadWhatIsUsableAndPassOverTheRest) {
    const QByteArray bytes = R"([
        {"code":"r:009","name":"Knock"},
        {"code":"heartbeat","name":"Not mine"},
        {"code":"r:zz9","name":"Too long"},
        {"code":"r:0a9","name":"   "},
        {"code":"r:009","name":"Again"},
        {"code":7,"name":"Number"},
        "r:0a9",
        {"code":"r:0a9","name":"  Two\n lines  ","colour":"red"}
    ])";
    EXPECT_EQ(decodeKeptRhythms(bytes),
              (std::vector<KeptRhythm>{{u"r:009"_s, u"Knock"_s}, {u"r:0a9"_s, u"Two lines"_s}}));
    // A wrong top-level type, broken JSON and no bytes at all give an empty list, which a caller
    // cannot tell from a list that was stored empty.
    for (const QByteArray& unreadable : {QByteArray("{}"), QByteArray("[{"), QByteArray()})
        EXPECT_TRUE(decodeKeptRhythms(unreadable).empty()) << unreadable.constData();
}

TEST(KeptRhythms, KeepNoMoreThanTheMost) {
    std::vector<KeptRhythm> many;
    // The number i lands in the strength place of the code, so the codes are valid and distinct
    // only while i has one digit.
    for (int i = 0; i < keptRhythmsAtMost + 2; ++i)
        many.push_back({u"r:00%1"_s.arg(i), u"Rhythm %1"_s.arg(i)});
    const std::vector<KeptRhythm> read = decodeKeptRhythms(encodeKeptRhythms(many));
    // Stops here on a wrong size, because back() on an empty vector is undefined.
    ASSERT_EQ(read.size(), std::size_t(keptRhythmsAtMost));
    // The surplus is dropped from the end, so the earliest entries survive.
    EXPECT_EQ(read.back(), many[keptRhythmsAtMost - 1]);
}

TEST(KeptRhythms, NamesAreOneTrimmedLineOfLimitedLength) {
    EXPECT_EQ(keptRhythmName(u"  Our\tsong \n"_s), u"Our song"_s);
    EXPECT_FALSE(keptRhythmName(u" \n "_s));
    EXPECT_EQ(keptRhythmName(u"x"_s.repeated(40))->size(), keptRhythmNameLength);
    // An emoji across the cut is left out whole rather than halved.
    const QString longWithEmoji = u"x"_s.repeated(keptRhythmNameLength - 1) + u"\U0001F493"_s;
    // This emoji takes two UTF-16 units, the last one allowed and one beyond, so the result ends
    // one unit short of the limit.
    EXPECT_EQ(keptRhythmName(longWithEmoji), u"x"_s.repeated(keptRhythmNameLength - 1));
}

TEST(KeptRhythms, KeepingAddsOrRenamesAndRefusesWhatCannotBeKept) {
    const std::vector<KeptRhythm> one{{u"r:009"_s, u"Knock"_s}};
    EXPECT_EQ(withRhythmKept(one, u"r:0a9"_s, u" Ours "_s),
              (std::vector<KeptRhythm>{{u"r:009"_s, u"Knock"_s}, {u"r:0a9"_s, u"Ours"_s}}));
    // The code is the key: keeping it again replaces the name in its place and adds no second
    // entry.
    EXPECT_EQ(withRhythmKept(one, u"r:009"_s, u"Door"_s),
              (std::vector<KeptRhythm>{{u"r:009"_s, u"Door"_s}}));
    EXPECT_FALSE(withRhythmKept(one, u"heartbeat"_s, u"Mine"_s));
    EXPECT_FALSE(withRhythmKept(one, u"r:zz9"_s, u"Mine"_s));
    EXPECT_FALSE(withRhythmKept(one, u"r:0a9"_s, u"  "_s));

    std::vector<KeptRhythm> full;
    for (int i = 0; i < keptRhythmsAtMost; ++i)
        full.push_back({u"r:00%1"_s.arg(i), u"Rhythm"_s});
    // A full list refuses a new code instead of pushing out an old one.
    EXPECT_FALSE(withRhythmKept(full, u"r:0a9"_s, u"One more"_s));
    EXPECT_TRUE(withRhythmKept(full, u"r:000"_s, u"Renamed"_s)) << "renaming needs no room";
}
