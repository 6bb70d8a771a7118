// SPDX-License-Identifier: MIT
#include "model/pairing_code.h"

#include <QList>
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

TEST(CleanPairingCode, UpperCasesNormalisesAndKeepsOnlyLettersAndNumbers) {
    const struct {
        QString typed, cleaned;
    } cases[] = {
        {u"k7p-q2 m"_s, u"K7PQ2M"_s},
        {u"  ab.cd,ef!?"_s, u"ABCDEF"_s},
        {u"straße"_s, u"STRASSE"_s},                    // full case mapping grows the text
        {u"e\u0301t\u00e9"_s, u"\u00c9T\u00c9"_s},      // a combining accent joins its letter
        {u"\u0663\u0664x"_s, u"\u0663\u0664X"_s},       // Arabic-Indic digits are numbers
        {u"ab\U0001F496cd"_s, u"ABCD"_s},               // emoji go
        {u"\uFF2B\uFF17\uFF50q\uFF12m"_s, u"K7PQ2M"_s}, // full-width forms
        {u"\U0001D400\U0001D401cdef"_s, u"ABCDEF"_s},   // mathematical letters
        {u"\uFB01xyz"_s, u"FIXYZ"_s},                   // a ligature is two letters
        {u"\u01C6ab"_s, u"D\u017DAB"_s},                // so is a digraph
        {u""_s, u""_s},
        // Invisible characters never survive, whatever letter they follow.
        {u"K7PQ2M\u200D"_s, u"K7PQ2M"_s},
        {u"K7PQ2M\u200C"_s, u"K7PQ2M"_s},
        {u"K7PQ2M\uFE0F"_s, u"K7PQ2M"_s},
        {u"K7PQ2M\u034F"_s, u"K7PQ2M"_s},
        {u"K7PQ2M\U0001F3FB"_s, u"K7PQ2M"_s}, // skin-tone modifier
        {u"K7PQ2M\U000E0041"_s, u"K7PQ2M"_s}, // tag character
        {u"K7\u200BPQ2M\u00AD"_s, u"K7PQ2M"_s},
        {u"\u0600K7PQ2M"_s, u"K7PQ2M"_s}, // a prepended mark no longer swallows the K
        {u"\u0600\u0600\u0600"_s, u""_s},
    };
    for (const auto& c : cases) {
        const QString cleaned = cleanPairingCode(c.typed);
        EXPECT_EQ(cleaned, c.cleaned) << c.typed.toStdString();
        EXPECT_EQ(cleanPairingCode(cleaned), cleaned) << c.typed.toStdString();
    }
}

TEST(CleanPairingCode, IsIdempotentOnMixedScriptsMarksAndJamo) {
    // Hangul jamo kept apart by a joiner meet once it is dropped, and Greek with its
    // iota subscript changes under case mapping: a second clean-up must not change more.
    const QString inputs[] = {
        u"\u1100\u200D\u1161\u11A8abc"_s,
        u"\u1FB3\u0345\u0390x"_s,
        u"\u0149\u1E9E\u01C5\u2163\u00B2"_s,
        u"\u0915\u093F\u0924\u093E\u092C"_s,
        u"i\u0307\u0130\u0131"_s,
    };
    for (const QString& input : inputs) {
        const QString once = cleanPairingCode(input);
        EXPECT_EQ(cleanPairingCode(once), once) << input.toStdString();
        for (const char32_t point : once.toUcs4())
            EXPECT_TRUE(QChar::isLetterOrNumber(point)) << input.toStdString();
    }
}

TEST(CodeLength, CountsTheKeptCodePoints) {
    EXPECT_EQ(codeLength(u"ABCDE"_s), 5);
    EXPECT_EQ(codeLength(cleanPairingCode(u"K7PQ2\u200D"_s)), 5);
    EXPECT_EQ(codeLength(u"\U0001D7D8BCDEF"_s), 6); // one character, two UTF-16 units
    EXPECT_EQ(codeLength(QString()), 0);
}
