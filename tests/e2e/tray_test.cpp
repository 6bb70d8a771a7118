// SPDX-License-Identifier: MIT
// The tray of an X11 desktop in this process: the icon docked into a real system tray
// (trayer), docked again when the tray restarts, its clicks, and the popup menu it leaves to
// the app, driven through the X server.
#include "desktop_harness.h"
#include "tray/tray_icons.h"
#include "tray/tray_popup_menu.h"
#include "tray/xembed_tray.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::e2e;
using namespace Qt::StringLiterals;

namespace {

// The tests drive a tray process and the icon object as a pair. Both members start empty, so a
// test that needs the icon calls dockInNewTray() first and can then end or replace the tray while
// the icon object lives on.
class TrayOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay()) {
            // Where the services are required, a missing display has to fail the run, because
            // skipped tests would otherwise let it pass with nothing tried.
            if (qEnvironmentVariable("THRUMLET_TEST_SERVICES_REQUIRED") == u"1"_s)
                FAIL() << "no X display for the tray test";
            GTEST_SKIP() << "no X display";
        }
        // Reached only with a display, since FAIL and GTEST_SKIP both return from SetUp.
        ensureXcbApp();
    }

    // A tray on the top edge, and the icon with a red heart docked in it.
    void dockInNewTray() {
        // The tray has to run before find(), which yields nothing without one. A failed ASSERT
        // here leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
        // stop as well.
        ASSERT_TRUE(startTray(trayer, u"top"_s));
        tray = XEmbedTray::find();
        ASSERT_TRUE(tray);
        tray->setIcon(TrayIcon::RedHeartEmoji);
        const QRect panel = *trayPanel();
        ASSERT_TRUE(waitFor([&] { return docked(panel); }, 5000)) << "docked in the panel";
    }

    // In the panel at its full size: the tray may first give the window a sliver.
    bool docked(QRect panel) const {
        // Read once, so that size and place are judged on the same rectangle. A window 1 pixel
        // wide and 24 high fails on its width even when it already lies in the panel.
        const QRect icon = tray->geometry();
        return icon.width() >= 16 && icon.height() >= 16 && panel.contains(icon);
    }

    // Declared before the icon and so destroyed after it: the icon goes while its tray is still
    // there.
    std::optional<Process> trayer;
    std::unique_ptr<XEmbedTray> tray;
};

} // namespace

TEST_F(TrayOnX11, WithoutATrayThereIsNone) {
    // A tray left over from elsewhere would make the next expectation meaningless, so its absence
    // is settled first.
    ASSERT_FALSE(trayPanel()) << "another tray runs on the test display";
    EXPECT_FALSE(XEmbedTray::find());
}

TEST_F(TrayOnX11, TheIconDocksDrawsItsHeartAndDocksAgainInANewTray) {
    ASSERT_NO_FATAL_FAILURE(dockInNewTray());
    const QRect icon = tray->geometry();
    // docked() sets only a lower bound on the size; this adds the upper one.
    EXPECT_LT(icon.width(), 64);
    EXPECT_TRUE(waitFor([&] { return redPixels(grab(icon)) > 40; }, 5000)) << "the heart shows";

    // Only the tray goes. The icon object stays and has to notice the loss by itself, then dock
    // again without another find() or setIcon().
    trayer.reset();
    EXPECT_TRUE(waitFor([&] { return tray->geometry().isEmpty(); }, 5000))
        << "no icon left on the bare desktop";

    // The other screen edge keeps a stale geometry from the first panel from counting as docked in
    // the new one.
    ASSERT_TRUE(startTray(trayer, u"bottom"_s));
    const QRect newPanel = *trayPanel();
    EXPECT_TRUE(waitFor([&] { return docked(newPanel); }, 5000)) << "docked again";
    // The geometry is read anew at each poll, because the icon can still change its place or size
    // after docking.
    EXPECT_TRUE(waitFor([&] { return redPixels(grab(tray->geometry())) > 40; }, 5000));
}

TEST_F(TrayOnX11, APrimaryClickActivatesAndASecondaryOneAsksForTheMenu) {
    ASSERT_NO_FATAL_FAILURE(dockInNewTray());
    // The spies record only what is emitted after they are made, so they come before the first
    // click.
    QSignalSpy activated(tray.get(), &Tray::activated);
    QSignalSpy menuRequested(tray.get(), &Tray::menuRequested);
    const QPoint middle = tray->geometry().center();

    // X11 numbers the primary button 1 and the secondary one 3. Each click is awaited through its
    // own signal before the other signal's count is checked.
    click(middle, 1);
    ASSERT_TRUE(waitFor([&] { return activated.count() == 1; }, 5000));
    EXPECT_EQ(activated.first().first().toPoint(), middle);
    EXPECT_EQ(menuRequested.count(), 0);

    click(middle, 3);
    ASSERT_TRUE(waitFor([&] { return menuRequested.count() == 1; }, 5000));
    EXPECT_EQ(menuRequested.first().first().toPoint(), middle);
    EXPECT_EQ(activated.count(), 1);
}

TEST_F(TrayOnX11, ThePointerMovedOntoTheIconShowsItsNameUntilItLeaves) {
    ASSERT_NO_FATAL_FAILURE(dockInNewTray());
    const QRect icon = tray->geometry();
    // From elsewhere: the pointer may rest where the last test left it.
    xdotool({u"mousemove"_s, QString::number(icon.center().x()), u"400"_s});
    // Lets the first move take effect, so that the second one really enters the icon.
    pause(100);
    xdotool(
        {u"mousemove"_s, QString::number(icon.center().x()), QString::number(icon.center().y())});
    // There may be no tip yet, so the pointer is tested before it is used.
    const auto shown = [&] { return tray->toolTip() && tray->toolTip()->isExposed(); };
    ASSERT_TRUE(waitFor(shown, 5000));
    EXPECT_EQ(tray->toolTip()->text(), u"Thrumlet"_s);
    // Kept as a copy from before the text changes, to measure the growth against.
    const QRect tip = tray->toolTip()->geometry();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(tip));
    // QRect::bottom() is the last row inside the rectangle: an icon at y 0 and 24 high has bottom
    // 23, so a tip starting at 23 or lower passes.
    EXPECT_GE(tip.top(), icon.bottom()) << "under the icon in a panel at the top";

    // New lines reach a tip on screen, which grows to hold them.
    tray->setToolTip({u"Anna: Offline for 5 min · Can't reach the server"_s});
    // Text and size are checked with no wait, so setToolTip() has to update a visible tip before
    // it returns. The name stays as the first line and the given lines follow it.
    EXPECT_EQ(tray->toolTip()->text(),
              u"Thrumlet\nAnna: Offline for 5 min · Can't reach the server"_s);
    EXPECT_GT(tray->toolTip()->geometry().height(), tip.height());
    EXPECT_GT(tray->toolTip()->geometry().width(), tip.width());

    xdotool({u"mousemove"_s, QString::number(icon.center().x()), u"400"_s});
    EXPECT_TRUE(waitFor([&] { return !tray->toolTip()->isVisible(); }, 3000));
}

TEST_F(TrayOnX11, ThePopupMenuGoesByKeysSkipsWhatCannotBeChosenAndClosesOnEscape) {
    QStringList chosen;
    // highlighted() counts every entry, the separator too: First is 0, Unavailable 1, the
    // separator 2 and Last 3.
    const TrayMenuItems items{
        {u"First"_s, true, [&] { chosen << u"First"_s; }},
        {u"Unavailable"_s, false, [&] { chosen << u"Unavailable"_s; }},
        {},
        {u"Last"_s, true, [&] { chosen << u"Last"_s; }},
    };
    TrayPopupMenu menu;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // On a screen from x 0 to 1279 this is x 1274, which leaves 6 columns to the right. A menu
    // wider than 60 has to move left to stay inside, while its top can stay at the pointer.
    const QPoint pointer(screen.right() - 5, screen.top() + 10);

    menu.popup(items, QGuiApplication::palette(), pointer);
    ASSERT_TRUE(waitFor([&] { return menu.isExposed(); }, 5000));
    EXPECT_TRUE(screen.contains(menu.geometry())) << "kept inside the screen";
    EXPECT_GT(menu.width(), 60);
    EXPECT_LE(std::abs(menu.geometry().top() - pointer.y()), 2) << "at the pointer";

    // Each key waits for its highlight before the next is sent, so a wrong step shows where it
    // happens. The path is 0, 3, round to 0, then back up to 3.
    pressKey(u"Down"_s);
    EXPECT_TRUE(waitFor([&] { return menu.highlighted() == 0; }, 3000));
    pressKey(u"Down"_s);
    EXPECT_TRUE(waitFor([&] { return menu.highlighted() == 3; }, 3000))
        << "past the unavailable item and the separator";
    pressKey(u"Down"_s);
    EXPECT_TRUE(waitFor([&] { return menu.highlighted() == 0; }, 3000)) << "round to the top";
    pressKey(u"Up"_s);
    EXPECT_TRUE(waitFor([&] { return menu.highlighted() == 3; }, 3000));
    pressKey(u"Return"_s);
    EXPECT_TRUE(waitFor([&] { return !menu.isVisible(); }, 3000));
    EXPECT_EQ(chosen, QStringList{u"Last"_s});

    // A click on the unavailable item does nothing; Escape closes.
    menu.popup(items, QGuiApplication::palette(), pointer);
    ASSERT_TRUE(waitFor([&] { return menu.isExposed(); }, 5000));
    pause(200);
    const QRect place = menu.geometry();
    // The sum is 43 pixels below the menu's top, which has to fall on the second entry. A change
    // to the menu's row layout means adjusting it here and in the click below.
    xdotool({u"mousemove"_s, QString::number(place.center().x()),
             QString::number(place.top() + 4 + 26 + 13)});
    pause(200);
    click({place.center().x(), place.top() + 4 + 26 + 13});
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a wrong
    // reaction time to show.
    pause(300);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(chosen, QStringList{u"Last"_s});
    pressKey(u"Escape"_s);
    EXPECT_TRUE(waitFor([&] { return !menu.isVisible(); }, 3000));

    // Nor does the release of the click that opened it; a click elsewhere closes it.
    menu.popup(items, QGuiApplication::palette(), pointer);
    ASSERT_TRUE(waitFor([&] { return menu.isExposed(); }, 5000));
    pause(200);
    // The menu sits in the top right corner, so the middle of the screen is outside it.
    click(screen.center());
    EXPECT_TRUE(waitFor([&] { return !menu.isVisible(); }, 3000));
    EXPECT_EQ(chosen, QStringList{u"Last"_s});
}
