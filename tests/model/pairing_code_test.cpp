// SPDX-License-Identifier: MIT
#include "model/pairing_code.h"

#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <vector>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {
// Hands out the given numbers in order and counts the draws.
struct ScriptedRandom {
    std::vector<std::uint64_t> values;
    std::size_t draws = 0;
    RandomSource source() {
        return [this] { return values.at(draws++); };
    }
};
constexpr std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();
} // namespace

TEST(UniformChoice, RedrawsTheBiasedTopOfTheRange) {
    // 2^64 mod 31 is 16: the 16 highest values would favour choices 0..15.
    ScriptedRandom random{{max64, max64 - 15, max64 - 16, 7}};
    EXPECT_EQ(uniformChoice(random.source(), 31), (max64 - 16) % 31);
    EXPECT_EQ(random.draws, 3u);
    EXPECT_EQ((max64 - 16) % 31, 30u) << "the last accepted value completes a full round";

    // When the choices divide 2^64 nothing is redrawn.
    ScriptedRandom even{{max64}};
    EXPECT_EQ(uniformChoice(even.source(), 2), 1u);
    EXPECT_EQ(even.draws, 1u);
}

TEST(CreatePairingCode, SixCharactersCoveringTheWholeAlphabet) {
    const QString alphabet = QString::fromUtf16(pairingAlphabet);
    ASSERT_EQ(alphabet.size(), 31);
    std::set<QChar> seen;
    const RandomSource random = systemRandomSource();
    for (int i = 0; i < 2000; ++i) {
        const QString code = createPairingCode(random);
        ASSERT_EQ(code.size(), 6);
        for (QChar c : code) {
            ASSERT_TRUE(alphabet.contains(c)) << code.toStdString();
            seen.insert(c);
        }
    }
    EXPECT_EQ(seen.size(), 31u);
}

TEST(CleanPairingCode, UpperCasesAndKeepsOnlyLettersAndNumbers) {
    const struct {
        QString typed, cleaned;
    } cases[] = {
        {u"k7p-q2 m"_s, u"K7PQ2M"_s},
        {u"  ab.cd,ef!?"_s, u"ABCDEF"_s},
        {u"straße"_s, u"STRASSE"_s},                // full case mapping grows the text
        {u"e\u0301t\u00e9"_s, u"E\u0301T\u00c9"_s}, // a combining accent stays with its letter
        {u"\u0663\u0664x"_s, u"\u0663\u0664X"_s},   // Arabic-Indic digits are numbers
        {u"ab\U0001F496cd"_s, u"ABCD"_s},           // emoji go
        {u"\U0001D400\U0001D401"_s, u"\U0001D400\U0001D401"_s}, // letters beyond the basic plane
        {u""_s, u""_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanPairingCode(c.typed), c.cleaned) << c.typed.toStdString();
}

TEST(PerceivedLength, CountsGraphemesNotCodeUnits) {
    EXPECT_EQ(perceivedLength(u"ABCDE"_s), 5);
    EXPECT_EQ(perceivedLength(u"ABCDE\u0301"_s), 5);
    EXPECT_EQ(perceivedLength(u"\U0001D400BCDEF"_s), 6);
    EXPECT_EQ(perceivedLength(QString()), 0);
}
