// SPDX-License-Identifier: MIT
#include "model/palette.h"

#include <cstdint>
#include <gtest/gtest.h>

using namespace thrumlet::palette;
using namespace Qt::StringLiterals;

TEST(Palette, GradientRowHashesUnicodeScalars) {
    struct Case {
        QString code;
        int row;
    };
    const Case cases[] = {
        {u""_s, 0},
        {u"A"_s, 5},
        {u"ABC"_s, 0},
        {u"abc"_s, 2},
        // One scalar above the basic plane: 0x1F600 % 65536 = 62976, row 0; as two UTF-16
        // units it would be row 1.
        {u"😀"_s, 0},
        // Many steps keep only the low 16 bits each time.
        {u"ZZZZZZZZZZ"_s, int(([] {
             std::uint32_t h = 0;
             for (int i = 0; i < 10; ++i)
                 h = (h * 31 + 'Z') % 65536;
             return h % 6;
         })())},
    };
    for (const auto& c : cases)
        EXPECT_EQ(personGradientRow(c.code), c.row) << c.code.toStdString();
    EXPECT_DOUBLE_EQ(personGradient(u"ABC"_s)[0].g, 0.55);
    EXPECT_DOUBLE_EQ(personGradient(u"A"_s)[1].b, 0.66);
}
