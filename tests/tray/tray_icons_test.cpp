// SPDX-License-Identifier: MIT
#include "tray/tray_icons.h"

#include <gtest/gtest.h>

using namespace thrumlet;

TEST(TrayIcons, GlowWinsOverFlash) {
    EXPECT_EQ(trayIconFor(false, false), TrayIcon::OutlinedHeart);
    EXPECT_EQ(trayIconFor(false, true), TrayIcon::FilledHeart);
    EXPECT_EQ(trayIconFor(true, false), TrayIcon::RedHeartEmoji);
    EXPECT_EQ(trayIconFor(true, true), TrayIcon::RedHeartEmoji);
}
