// SPDX-License-Identifier: MIT
#include "gui_application.h"
#include "ink_contrast.h"
#include "tray/tray_icons.h"

#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;

// Checks which heart is chosen and that each one can be seen on common panel colours. The first
// argument, when true, gives the red heart whatever the second is. Visibility is measured by
// drawing a heart in the ink for one panel or for any panel, laying it on the panel's colour and
// asking for a contrast of at least 3 to 1.
TEST(TrayIcons, GlowWinsOverFlash) {
    EXPECT_EQ(trayIconFor(false, false), TrayIcon::OutlinedHeart);
    EXPECT_EQ(trayIconFor(false, true), TrayIcon::FilledHeart);
    EXPECT_EQ(trayIconFor(true, false), TrayIcon::RedHeartEmoji);
    EXPECT_EQ(trayIconFor(true, true), TrayIcon::RedHeartEmoji);
}

TEST(TrayIcons, EveryHeartStandsOutFromLightAndDarkPanels) {
    ensureApp();
    // GNOME's top bar, a dark XFCE or LXQt panel, swaybar's default, Adwaita, Breeze, white.
    const QColor panels[] = {QColor(0, 0, 0),          QColor(0x30, 0x30, 0x30),
                             QColor(0x22, 0x22, 0x22), QColor(0xf6, 0xf5, 0xf4),
                             QColor(0xef, 0xf0, 0xf1), QColor(255, 255, 255)};
    for (const QColor panel : panels)
        for (const TrayIcon icon :
             {TrayIcon::OutlinedHeart, TrayIcon::FilledHeart, TrayIcon::RedHeartEmoji})
            for (const int pixels : {16, 22, 44}) {
                // Names the failing combination, as the loops make 6 * 3 * 3 = 54 of them, each
                // tried with two inks.
                const auto where = [&](const char* ink) {
                    return std::string(ink) + " on " + panel.name().toStdString() + " at " +
                           std::to_string(pixels) + " pixels, icon " + std::to_string(int(icon));
                };
                EXPECT_GE(
                    inkContrast(onPanel(trayIconPicture(icon, trayInkOn(panel), pixels), panel),
                                panel),
                    3.0)
                    << where("the panel's ink");
                EXPECT_GE(
                    inkContrast(onPanel(trayIconPicture(icon, trayInkOnAnyPanel(), pixels), panel),
                                panel),
                    3.0)
                    << where("the ink for any panel");
            }
}

TEST(TrayIcons, ContrastFollowsTheAccessibilityFormula) {
    // White has luminance 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) = 21, in either
    // order.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 0.01);
    // This grey has a luminance of about 0.015, hence 0.065 / 0.05 = 1.30.
    EXPECT_NEAR(contrastRatio(QColor(0x21, 0x21, 0x21), Qt::black), 1.30, 0.01)
        << "the old heart on GNOME's top bar";
    EXPECT_DOUBLE_EQ(contrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0);
}
