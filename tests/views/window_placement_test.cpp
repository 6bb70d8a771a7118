// SPDX-License-Identifier: MIT
// A window shown beside another one that it must not hide.
#include "views/centred_window.h"

#include <gtest/gtest.h>

using namespace thrumlet;

TEST(WindowPlacement, BesideAnotherWindowLeftThenRightElseTheMiddle) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize welcome(440, 300);
    struct Case {
        const char* what;
        QRect other;
        QPoint expected;
    };
    const Case cases[] = {
        {"centred window: to its left, level with its middle", QRect(780, 240, 360, 600),
         QPoint(780 - 16 - 440, 389)},
        {"at the left edge: to its right", QRect(0, 240, 360, 600), QPoint(360 + 16, 389)},
        {"too wide for either side: the middle", QRect(100, 0, 1720, 1080), QPoint(739, 389)},
        {"near the bottom: kept on the screen", QRect(1400, 900, 360, 180),
         QPoint(1400 - 16 - 440, 1080 - 300)},
    };
    for (const Case& c : cases) {
        const QPoint at = besidePlacement(c.other, welcome, screen);
        EXPECT_EQ(at, c.expected) << c.what;
        if (c.other.width() < 1000) {
            EXPECT_FALSE(QRect(at, welcome).intersects(c.other)) << c.what;
        }
    }
    // A screen that is not at the origin, as a second monitor is.
    const QRect second(1920, 0, 1280, 1024);
    EXPECT_EQ(besidePlacement(QRect(2380, 200, 360, 600), welcome, second),
              QPoint(2380 - 16 - 440, 349));
}
