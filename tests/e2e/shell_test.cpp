// SPDX-License-Identifier: MIT
// The app as a desktop shell: one app per configuration home, the command line that reaches
// it, the tray heart's menu, the popup that keeps to its panel, and the ordinary window of a
// desktop without a tray.
#include "desktop_harness.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace thrumlet::e2e;
using namespace Qt::StringLiterals;

namespace {

// Starts the app in a prepared configuration home, then starts further copies on that same home
// and checks their exit codes and printed text along with the windows on the display. The fixture
// holds the temporary directory, the home's path and an optional server; each test prepares the
// home before its first app starts. Whether a tray is started before the app decides what is
// expected: a heart with a popup, or an ordinary window. Popup positions are compared with the
// tray's panel and with the popup's own earlier geometry.
const QString code = u"SH3LL5"_s;

// GoogleTest builds a new object for each test, so directory, home and server are not carried over
// from one test to the next.
class ShellEndToEnd : public ::testing::Test {
protected:
    // A skip or a fatal failure here keeps the test body from running, so the bodies can take a
    // display for granted.
    void SetUp() override {
        if (!haveDisplay()) {
            if (qEnvironmentVariable("THRUMLET_TEST_SERVICES_REQUIRED") == u"1"_s)
                FAIL() << "no X display for the desktop test";
            GTEST_SKIP() << "no X display";
        }
        ensureXcbApp();
        appHome = dir.filePath(u"app"_s);
    }

    // Saves the whole screen, not just one window. Without the variable the picture goes into the
    // temporary directory and disappears with it; a failed save does not fail the test.
    void keepPicture(const QString& name) {
        const QString runDir = qEnvironmentVariable("THRUMLET_TEST_RUN_DIR", dir.path());
        QGuiApplication::primaryScreen()->grabWindow(0).save(runDir + u'/' + name + u".png"_s);
    }

    // A server for the app, so that its window has nothing to say about a missing one and
    // keeps the size it opened with.
    int startBackend() {
        // Port 0 lets the system choose a free port, and the one actually taken is returned.
        // Callers check for 0, which means that the server did not come up.
        backend.emplace(serverProgram(), QStringList{u"--listen"_s, u"127.0.0.1:0"_s, u"--data"_s,
                                                     dir.filePath(u"server"_s)});
        return startServer(*backend);
    }

    // Declared before `backend` and so destroyed after it: the server's data directory outlives
    // the server.
    QTemporaryDir dir;
    QString appHome;
    std::optional<Process> backend;
};

// Empty parts are dropped, so a trailing newline does not hide the text: "a\nb\n" gives "b".
// Output without any text gives an empty string.
QString lastLine(const QString& output) {
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

TEST_F(ShellEndToEnd, OneAppPerHomeThatTheCommandLineReaches) {
    Process server(serverProgram(),
                   {u"--listen"_s, u"127.0.0.1:0"_s, u"--data"_s, dir.filePath(u"server"_s)});
    const int port = startServer(server);
    ASSERT_NE(port, 0);
    const QString toolHome = dir.filePath(u"tools"_s);
    prepareHome(appHome, port, {code});
    prepareHome(toolHome, port);

    // Nothing runs for this home yet.
    Process early(appProgram(), {u"--quick-send"_s, u"0"_s}, appHome);
    // The command must end by itself with 1 rather than become the home's app, and the message
    // must be all that it prints.
    EXPECT_EQ(early.finish(10000), 1);
    EXPECT_EQ(early.output().trimmed(), u"Thrumlet is not running"_s);

    std::optional<Process> trayer;
    ASSERT_TRUE(startTray(trayer, u"top"_s));
    Process listener(appProgram(), {u"--listen"_s, code}, toolHome);
    ASSERT_TRUE(waitFor([&] { return listener.output().contains(u"status: Connected"_s); }, 10000));
    Process desktop(appProgram(), {}, appHome);
    std::optional<Window> icon;
    ASSERT_TRUE(waitFor([&] { return (icon = trayIcon()).has_value(); }, 15000))
        << desktop.output().toStdString();
    // Makes sure that the window seen after the second start was brought up by that start.
    EXPECT_FALSE(menuWindow());

    // A second start hands over: the first shows its window.
    Process second(appProgram(), {}, appHome);
    EXPECT_EQ(second.finish(10000), 0) << second.output().toStdString();
    ASSERT_TRUE(waitFor([] { return menuWindow().has_value(); }, 5000));
    // The second process has ended by now, so the window on the screen belongs to the first.
    EXPECT_EQ(desktop.process().state(), QProcess::Running);
    // A window can be found before it is ready for keys, so Escape waits a little.
    pause(300);
    pressKey(u"Escape"_s);
    EXPECT_TRUE(waitFor([] { return !menuWindow(); }, 5000)) << "Escape closes the popup";

    Process quick(appProgram(), {u"--quick-send"_s, u"0"_s}, appHome);
    EXPECT_EQ(quick.finish(10000), 0) << quick.output().toStdString();
    // The listener started after the early attempt and nothing else has sent a beat, so this line
    // can only come from the quick send.
    EXPECT_TRUE(
        waitFor([&] { return listener.output().contains(u"thump: heartbeat from "_s); }, 10000))
        << listener.output().toStdString();

    Process open(appProgram(), {u"--open"_s}, appHome);
    EXPECT_EQ(open.finish(10000), 0);
    EXPECT_TRUE(waitFor([] { return menuWindow().has_value(); }, 5000));
    pressKey(u"Escape"_s);
    EXPECT_TRUE(waitFor([] { return !menuWindow(); }, 5000));

    // Tried while the app runs, so the refusal is about the number and not about a missing app.
    Process wrong(appProgram(), {u"--quick-send"_s, u"12"_s}, appHome);
    EXPECT_EQ(wrong.finish(10000), 1);
    EXPECT_EQ(wrong.output().trimmed(), u"--quick-send takes a number from 0 to 9"_s);

    // A right click on the heart opens its small menu (taller than the heart's tool tip, which
    // a pointer left on the heart by an earlier test may bring up).
    const auto others = [&] {
        // Tells the menu by its size: a tool tip of 120 by 24 fails on the height, a menu of 120
        // by 60 passes. The heart itself is left out by its id.
        return findWindow([&](const Window& w) {
            return w.id != icon->id && w.geometry.width() != 360 && w.geometry.width() > 60 &&
                   w.geometry.height() > 40;
        });
    };
    // If something on the screen matched already, the wait after the click would succeed without a
    // menu.
    EXPECT_FALSE(others());
    click(icon->geometry.center(), 3);
    std::optional<Window> menu;
    EXPECT_TRUE(waitFor([&] { return (menu = others()).has_value(); }, 5000));
    keepPicture(u"shell-tray-menu"_s);
    pressKey(u"Escape"_s);
    EXPECT_TRUE(waitFor([&] { return !others(); }, 5000));
}

TEST_F(ShellEndToEnd, WithoutABusALockKeepsTheSecondCopyOut) {
    prepareHome(appHome, 0, {code});
    // No socket exists at this path, so the copies cannot find each other over the bus and only
    // the lock is left to tell them apart.
    const QString noBus = u"unix:path=/nonexistent/thrumlet-no-bus"_s;
    Process first(appProgram(), {}, appHome, noBus);
    // The window shows that the first copy is up. Starting the second any sooner would leave open
    // which of them gets the lock.
    ASSERT_TRUE(waitFor([] { return menuWindow().has_value(); }, 15000))
        << first.output().toStdString();
    Process second(appProgram(), {}, appHome, noBus);
    // Exit code 1, not the 0 of a start that hands over: without a bus the second copy cannot ask
    // the first to show its window.
    EXPECT_EQ(second.finish(10000), 1);
    EXPECT_TRUE(lastLine(second.output()).startsWith(u"Thrumlet is already running"_s))
        << second.output().toStdString();
    EXPECT_EQ(first.process().state(), QProcess::Running);

    Process quick(appProgram(), {u"--quick-send"_s, u"0"_s}, appHome, noBus);
    EXPECT_EQ(quick.finish(10000), 1);
    EXPECT_EQ(quick.output().trimmed(), u"No running Thrumlet to reach: there is no session bus"_s);
}

TEST_F(ShellEndToEnd, WithoutATrayAnOrdinaryWindowThatStays) {
    const int port = startBackend();
    ASSERT_NE(port, 0);
    prepareHome(appHome, port, {code});
    Process desktop(appProgram(), {}, appHome);
    std::optional<Window> window;
    ASSERT_TRUE(waitFor([&] { return (window = menuWindow()).has_value(); }, 15000))
        << desktop.output().toStdString();
    pause(300);
    // Read again after the pause, because the window may be moved after it first appears.
    window = menuWindow();
    ASSERT_TRUE(window);
    keepPicture(u"shell-no-tray"_s);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centres are whole pixels, hence the tolerance: on a screen 1280 wide the centre is column
    // 639, and 637 to 641 pass.
    EXPECT_NEAR(window->geometry.center().x(), screen.center().x(), 2);
    EXPECT_NEAR(window->geometry.center().y(), screen.center().y(), 2);
    const QString properties = windowProperties(window->id);
    EXPECT_TRUE(properties.contains(u"_NET_WM_WINDOW_TYPE_NORMAL"_s)) << properties.toStdString();
    // Qt asks for no decorations through the Motif hints only for frameless windows.
    EXPECT_FALSE(properties.contains(u"0x2, 0x0, 0x0"_s)) << properties.toStdString();
    // The tray popup is expected to carry this state; this window must not, as there is no heart
    // to bring it back.
    EXPECT_FALSE(properties.contains(u"SKIP_TASKBAR"_s))
        << "the app's one window is in the taskbar";
    // The launcher names the class it is for, and the window carries its icon.
    EXPECT_TRUE(properties.contains(u"WM_CLASS = \"thrumlet\", \"Thrumlet\""_s))
        << properties.toStdString();
    EXPECT_TRUE(properties.contains(u"_NET_WM_ICON = "_s)) << properties.toStdString();

    askToClose(window->id);
    EXPECT_TRUE(waitFor([] { return !menuWindow(); }, 5000));
    // An app that quits with its last window would do so shortly after the window goes, so its
    // state is read only after a wait.
    pause(500);
    EXPECT_EQ(desktop.process().state(), QProcess::Running) << "closing keeps the app running";

    Process again(appProgram(), {}, appHome);
    EXPECT_EQ(again.finish(10000), 0) << again.output().toStdString();
    EXPECT_TRUE(waitFor([] { return menuWindow().has_value(); }, 5000));
}

TEST_F(ShellEndToEnd, OnAFirstStartWithoutATrayTheWelcomeLeavesTheWindowInSight) {
    prepareHome(appHome, 0, {code}, true);
    Process desktop(appProgram(), {}, appHome);
    std::optional<Window> window;
    std::optional<Window> welcome;
    // Both windows must be present in the same poll; seeing one after the other would not show
    // that they share the screen.
    ASSERT_TRUE(waitFor(
        [&] {
            window = menuWindow();
            welcome = welcomeWindow();
            return window && welcome;
        },
        15000))
        << desktop.output().toStdString();
    pause(300);
    window = menuWindow();
    welcome = welcomeWindow();
    ASSERT_TRUE(window && welcome);
    keepPicture(u"shell-first-start-no-tray"_s);
    // Touching is allowed: columns 0 to 359 and 360 onwards have no pixel in common.
    EXPECT_FALSE(welcome->geometry.intersects(window->geometry))
        << "welcome at " << welcome->geometry.x() << "," << welcome->geometry.y() << ", window at "
        << window->geometry.x() << "," << window->geometry.y();
}

TEST_F(ShellEndToEnd, ThePopupKeepsToItsPanelAsItGrowsAndShrinks) {
    const int port = startBackend();
    ASSERT_NE(port, 0);
    // Each edge gets its own home, tray and app, which go out of scope at the end of the round;
    // the server is shared by both.
    for (const QString& edge : {u"top"_s, u"bottom"_s}) {
        SCOPED_TRACE(edge.toStdString());
        const QString home = dir.filePath(edge);
        prepareHome(home, port, {code});
        std::optional<Process> trayer;
        ASSERT_TRUE(startTray(trayer, edge));
        const QRect panel = *trayPanel();
        Process desktop(appProgram(), {}, home);
        std::optional<Window> icon;
        ASSERT_TRUE(waitFor([&] { return (icon = trayIcon()).has_value(); }, 15000))
            << desktop.output().toStdString();

        click(icon->geometry.center());
        std::optional<Window> menu;
        ASSERT_TRUE(waitFor([&] { return (menu = menuWindow()).has_value(); }, 5000));
        pause(300);
        // The reference for the rest of the round: later sizes, anchored edges and click positions
        // are all worked out from it.
        const QRect closed = menuWindow()->geometry;
        EXPECT_FALSE(closed.intersects(panel)) << "the popup leaves the panel free";
        const QString properties = windowProperties(menuWindow()->id);
        EXPECT_TRUE(properties.contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s) &&
                    properties.contains(u"_NET_WM_STATE_SKIP_PAGER"_s))
            << "no taskbar button for the popup: " << properties.toStdString();

        // The dashed "Add someone" bar sits above the divider and the footer.
        click({closed.x() + 180, closed.bottom() - 101});
        std::optional<Window> grown;
        ASSERT_TRUE(waitFor(
            [&] {
                grown = menuWindow();
                return grown && grown->geometry.height() > closed.height() + 40;
            },
            5000));
        // The wait ends at the first height past the mark, which need not be the final one, so the
        // geometry is read after a pause.
        pause(400);
        const QRect open = menuWindow()->geometry;
        keepPicture(u"shell-popup-"_s + edge + u"-adding"_s);
        EXPECT_FALSE(open.intersects(panel));
        // The edge next to the panel must stay put. With the panel at the bottom, a popup on rows
        // 300 to 699 that grows by 120 must cover 180 to 699.
        if (edge == u"top"_s)
            EXPECT_EQ(open.top(), closed.top());
        else
            EXPECT_EQ(open.bottom(), closed.bottom());

        // "Cancel", at the right end of the panel's last row.
        click({open.right() - 40, open.bottom() - 111});
        ASSERT_TRUE(waitFor(
            [&] {
                const auto shrunk = menuWindow();
                return shrunk && shrunk->geometry.height() == closed.height();
            },
            5000));
        pause(400);
        // Position and width must match too, not just the height: growing and shrinking may not
        // make the popup drift, and the next click reuses the old coordinates.
        EXPECT_EQ(menuWindow()->geometry, closed);

        // The code field has the keys once the panel opens; a code too short once cleaned
        // up says so in the status line, which grows the window on the same side.
        click({closed.x() + 180, closed.bottom() - 101});
        ASSERT_TRUE(
            waitFor([&] { return menuWindow()->geometry.height() > closed.height() + 40; }, 5000));
        pause(400);
        // Seven characters typed, but only five without the dashes, one fewer than in this file's
        // own code.
        xdotool({u"type"_s, u"ab-cd-e"_s});
        pressKey(u"Return"_s);
        std::optional<Window> told;
        // The bounds single out the status line: with a closed height of 400, only 401 to 439
        // pass, which rules out both the unchanged popup and the open panel, awaited above at more
        // than 440.
        ASSERT_TRUE(waitFor(
            [&] {
                told = menuWindow();
                return told && told->geometry.height() > closed.height() &&
                       told->geometry.height() < closed.height() + 40;
            },
            5000));
        pause(400);
        told = menuWindow();
        keepPicture(u"shell-popup-"_s + edge + u"-too-short"_s);
        if (edge == u"top"_s)
            EXPECT_EQ(told->geometry.top(), closed.top());
        else
            EXPECT_EQ(told->geometry.bottom(), closed.bottom());
        EXPECT_FALSE(told->geometry.intersects(panel));
        pressKey(u"Escape"_s);
        EXPECT_TRUE(waitFor([] { return !menuWindow(); }, 5000));
    }
}
