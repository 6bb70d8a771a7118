// SPDX-License-Identifier: MIT
// The installed shape of the app on a real X display with a tray (trayer) and a local
// thrumlet-server: tray icon, menu window, heart, glow and the first-run window.
#include "desktop_harness.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace thrumlet::e2e;
using namespace Qt::StringLiterals;

namespace {

// Drives the built app as separate processes and judges it from outside: by the windows and tray
// icon found on the display, by what a listening copy prints, and by pixels grabbed from the
// screen. Listener and sender run from a configuration home of their own, apart from the desktop
// app's. In the first test the steps build on each other, so their order matters.
const QString code = u"E2EC0D"_s;

} // namespace

TEST(DesktopEndToEnd, TrayMenuHeartGlowAndWelcome) {
    // A missing display normally skips the test; with the variable at 1 it fails instead, so that
    // a run which counts on a display cannot pass by skipping.
    if (!haveDisplay()) {
        if (qEnvironmentVariable("THRUMLET_TEST_SERVICES_REQUIRED") == u"1"_s)
            FAIL() << "no X display for the desktop test";
        GTEST_SKIP() << "no X display";
    }
    ensureXcbApp();

    QTemporaryDir dir;
    Process server(serverProgram(),
                   {u"--listen"_s, u"127.0.0.1:0"_s, u"--data"_s, dir.filePath(u"server"_s)});
    const int port = startServer(server);
    ASSERT_NE(port, 0);

    const QString appHome = dir.filePath(u"app"_s);
    const QString toolHome = dir.filePath(u"tools"_s);
    prepareHome(appHome, port, {code}, true);
    prepareHome(toolHome, port);

    std::optional<Process> trayer;
    ASSERT_TRUE(startTray(trayer, u"top"_s));
    Process listener(appProgram(), {u"--listen"_s, code}, toolHome);
    // Waiting here keeps the heartbeat check below from depending on how fast the listener
    // connects.
    ASSERT_TRUE(waitFor([&] { return listener.output().contains(u"status: Connected"_s); }, 10000));

    {
        // The block bounds this process's lifetime: `again` below must start as the home's own
        // app, not hand over to this one.
        Process desktop(appProgram(), {}, appHome);

        // The first start greets the user; "Got it" closes the window.
        std::optional<Window> welcome;
        ASSERT_TRUE(waitFor([&] { return (welcome = welcomeWindow()).has_value(); }, 15000))
            << desktop.output().toStdString();
        const QRect w = welcome->geometry;
        // Measured from the bottom right corner, so the window's size does not matter: in a 400 by
        // 300 window at the origin, right() is 399 and bottom() 299, and the click lands at 345,
        // 261.
        click({w.right() - 24 - 30, w.bottom() - 24 - 14});
        EXPECT_TRUE(waitFor([] { return !welcomeWindow(); }, 5000));

        std::optional<Window> icon;
        ASSERT_TRUE(waitFor([&] { return (icon = trayIcon()).has_value(); }, 10000))
            << "the heart is in the tray";
        click(icon->geometry.center());
        std::optional<Window> menu;
        ASSERT_TRUE(waitFor([&] { return (menu = menuWindow()).has_value(); }, 5000));
        pause(500);
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
        const QString runDir = qEnvironmentVariable("THRUMLET_TEST_RUN_DIR", dir.path());
        picture.save(runDir + u"/desktop-menu.png"_s);

        // The heart sits under the header, 92 points across and centred.
        click({menu->geometry.x() + 180, menu->geometry.y() + 117});
        EXPECT_TRUE(
            waitFor([&] { return listener.output().contains(u"thump: heartbeat from "_s); }, 10000))
            << listener.output().toStdString();

        // The window has to be shut before the glow is tested, because opening it is what ends the
        // glow.
        click(icon->geometry.center());
        EXPECT_TRUE(waitFor([] { return !menuWindow(); }, 5000)) << "a second click closes it";

        const QImage atRest = grab(icon->geometry);
        atRest.save(runDir + u"/desktop-tray-rest.png"_s);
        // The resting icon may hold red already, so both checks are relative to it: with 5 red
        // pixels at rest, the glow needs at least 46, and 15 or fewer count as gone.
        const int redAtRest = redPixels(atRest);
        Process sender(appProgram(), {u"--send"_s, code, u"tap"_s}, toolHome);
        EXPECT_TRUE(sender.process().waitForFinished(20000));
        EXPECT_EQ(sender.process().exitCode(), 0) << sender.output().toStdString();
        EXPECT_TRUE(
            waitFor([&] { return redPixels(grab(icon->geometry)) > redAtRest + 40; }, 10000))
            << "a heartbeat turns the heart red";
        grab(icon->geometry).save(runDir + u"/desktop-tray-glow.png"_s);

        pause(500);
        click(icon->geometry.center());
        ASSERT_TRUE(waitFor([] { return menuWindow().has_value(); }, 5000));
        EXPECT_TRUE(
            waitFor([&] { return redPixels(grab(icon->geometry)) <= redAtRest + 10; }, 5000))
            << "opening the menu window stops the glow";
    }

    // A later start does not greet again.
    Process again(appProgram(), {}, appHome);
    ASSERT_TRUE(waitFor([] { return trayIcon().has_value(); }, 15000));
    // An absence cannot be waited for. The tray icon shows that the app is up, and the pause gives
    // a greeting time to appear.
    pause(1500);
    EXPECT_FALSE(welcomeWindow());
}

// On a screen at twice the pixels the tray still gets a square heart that fills it.
TEST(DesktopEndToEnd, AtTwiceThePixelsTheHeartFillsItsSquare) {
    if (!haveDisplay()) {
        if (qEnvironmentVariable("THRUMLET_TEST_SERVICES_REQUIRED") == u"1"_s)
            FAIL() << "no X display for the desktop test";
        GTEST_SKIP() << "no X display";
    }
    ensureXcbApp();
    QTemporaryDir dir;
    const QString appHome = dir.filePath(u"app"_s);
    prepareHome(appHome, 0, {code});
    std::optional<Process> trayer;
    ASSERT_TRUE(startTray(trayer, u"top"_s));
    // Going through env scales the app alone; this process measures at its own scale.
    Process desktop(u"env"_s, {u"QT_SCALE_FACTOR=2"_s, appProgram()}, appHome);
    std::optional<Window> icon;
    ASSERT_TRUE(waitFor([&] { return (icon = trayIcon()).has_value(); }, 15000))
        << desktop.output().toStdString();
    pause(700);
    // Read again after the pause, since the tray may still have been sizing the icon when it was
    // first found.
    icon = trayIcon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->geometry.width(), icon->geometry.height())
        << icon->geometry.width() << "x" << icon->geometry.height();
    EXPECT_LE(icon->geometry.height(), 24) << "within the panel";
    // The heart reaches across most of the square, not a half of it.
    const QImage shot = grab(icon->geometry);
    const QColor corner = shot.pixelColor(0, 0);
    // These starting values let the first differing pixel set both ends. If no pixel differs from
    // the corner, the span comes out as minus the width and the check below fails.
    int left = shot.width();
    int right = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) != corner) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // For a square 24 wide this asks for 18 columns, such as 3 to 20; a heart half the size would
    // span about 12.
    EXPECT_GE(right - left + 1, shot.width() * 3 / 4) << "heart " << left << ".." << right;
}
