// SPDX-License-Identifier: MIT
// The app's heart in real desktop panels from the distribution, xfce4-panel and lxqt-panel,
// each on a session bus of its own (its watcher would turn every other test's app into a tray
// item): seen against the panel's colours, its menu drawn by the panel and every item acting,
// the window where the panel is, and a panel that starts after the app.
#include "desktop_harness.h"
#include "ink_contrast.h"
#include "tray/tray_icons.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::e2e;
using namespace Qt::StringLiterals;

namespace {

// One panel along the top with nothing but the tray, so that what differs from the panel's
// background in its corner is the heart.
QByteArray panelConfig(bool dark) {
    return uR"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="%1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
)"_s.arg(dark ? u"true"_s : u"false"_s)
        .toUtf8();
}

// A visible window that xdotool finds by class or name and whose place fits.
std::optional<QRect> visibleWindow(const QString& option, const QString& name,
                                   bool (*fits)(QRect)) {
    static const QRegularExpression place(uR"(Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+))"_s,
                                          QRegularExpression::DotMatchesEverythingOption);
    const QStringList ids =
        xdotool({u"search"_s, u"--onlyvisible"_s, option, name}).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const auto match = place.match(xdotool({u"getwindowgeometry"_s, id}));
        if (!match.hasMatch())
            continue;
        const QRect rect(match.captured(1).toInt(), match.captured(2).toInt(),
                         match.captured(3).toInt(), match.captured(4).toInt());
        if (fits(rect))
            return rect;
    }
    return std::nullopt;
}

bool isPanel(QRect rect) {
    return rect.height() >= 20 && rect.width() > 200;
}

bool isMenu(QRect rect) {
    return rect.width() >= 100 && rect.height() >= 60 && rect.height() < 400;
}

// Picks the first or the last item of a panel's menu with the pointer: the menu takes the
// keyboard at a moment of its own, the pointer it follows at once.
void pickFromMenu(QRect menu, bool first) {
    const QPoint item(menu.center().x(), first ? menu.top() + 12 : menu.bottom() - 12);
    xdotool({u"mousemove"_s, QString::number(item.x()), QString::number(item.y())});
    pause(300);
    click(item);
}

// The heart: the one thing drawn on a panel with only the tray in it, inside the line that a
// light panel draws along its edge.
std::optional<QRect> heartIn(const QImage& shot, QColor background) {
    QRect drawn;
    for (int y = 2; y < shot.height() - 2; ++y)
        for (int x = 2; x < shot.width() - 2; ++x)
            if (contrastRatio(shot.pixelColor(x, y), background) > 1.5)
                drawn |= QRect(x, y, 1, 1);
    return drawn.isEmpty() ? std::nullopt : std::optional(drawn);
}

class XfcePanel : public ::testing::Test {
protected:
    void SetUp() override {
        const bool required = qEnvironmentVariable("THRUMLET_TEST_SERVICES_REQUIRED") == u"1"_s;
        if (!haveDisplay()) {
            if (required)
                FAIL() << "no X display";
            GTEST_SKIP() << "no X display";
        }
        if (QStandardPaths::findExecutable(u"xfce4-panel"_s).isEmpty()) {
            if (required)
                FAIL() << "xfce4-panel is not installed";
            GTEST_SKIP() << "xfce4-panel is not installed";
        }
        ensureXcbApp();
        ASSERT_TRUE(dir.isValid());
        appHome = dir.filePath(u"app"_s);
        prepareHome(appHome, 0);
    }

    // A session bus for a panel of the given colours: the panel's settings service starts on
    // the bus and reads the panel's layout where the bus tells it to look.
    void startBus(bool dark) {
        const QString name = dark ? u"dark"_s : u"light"_s;
        const QString configDirs = dir.filePath(name);
        QDir().mkpath(configDirs + u"/xfce4/panel"_s);
        QFile config(configDirs + u"/xfce4/panel/default.xml"_s);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(panelConfig(dark));
        config.close();
        bus.emplace(u"env"_s,
                    QStringList{u"XDG_CONFIG_DIRS="_s + configDirs, u"dbus-daemon"_s,
                                u"--session"_s, u"--nofork"_s, u"--print-address=1"_s,
                                u"--address=unix:path="_s + dir.filePath(name + u"-bus"_s)},
                    dir.filePath(u"panel-"_s + name));
        ASSERT_TRUE(waitFor([&] { return bus->output().contains(u'\n'); }, 5000));
        address = bus->output().trimmed();
        panelHome = dir.filePath(u"panel-"_s + name);
        panelConfigDirs = configDirs;
    }

    void startPanel() {
        panel.emplace(u"env"_s,
                      QStringList{u"XDG_CONFIG_DIRS="_s + panelConfigDirs, u"xfce4-panel"_s,
                                  u"--disable-wm-check"_s},
                      panelHome, address);
        ASSERT_TRUE(waitFor([] { return panelWindow().has_value(); }, 20000)) << "the panel shows";
    }

    static std::optional<QRect> panelWindow() {
        return visibleWindow(u"--class"_s, u"Xfce4-panel"_s, isPanel);
    }

    // The menu the panel draws for the item, in the panel or the process of its plugin.
    static std::optional<QRect> panelMenu() {
        if (auto menu = visibleWindow(u"--classname"_s, u"xfce4-panel"_s, isMenu))
            return menu;
        return visibleWindow(u"--classname"_s, u"wrapper-2.0"_s, isMenu);
    }

    QTemporaryDir dir;
    std::optional<Process> bus;
    QString address;
    QString appHome;
    QString panelHome;
    QString panelConfigDirs;
    std::optional<Process> panel;
};

} // namespace

TEST_F(XfcePanel, TheHeartReadsOnADarkAndALightPanelAndItsMenuActs) {
    // Installed, the hearts go by name and the panel recolours them; else the app's pictures.
    const QString share = dir.filePath(u"share"_s);
    const QString status = share + u"/icons/hicolor/scalable/status/"_s;
    ASSERT_TRUE(QDir().mkpath(status));
    for (const QString& name : QDir(QStringLiteral(THRUMLET_TRAY_ICONS)).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QStringLiteral(THRUMLET_TRAY_ICONS "/") + name, status + name));
    struct Host {
        bool dark;
        bool installed;
    };
    const Host hosts[] = {{false, false}, {false, true}, {true, true}, {true, false}};
    for (const Host& host : hosts) {
        const bool dark = host.dark;
        const bool last = &host == &hosts[std::size(hosts) - 1];
        SCOPED_TRACE(std::string(dark ? "dark panel" : "light panel") +
                     (host.installed ? ", installed icons" : ", pictures"));
        ASSERT_NO_FATAL_FAILURE(startBus(dark));
        ASSERT_NO_FATAL_FAILURE(startPanel());
        const QRect bar = *panelWindow();
        const QString dataDirs = host.installed ? share + u":/usr/share"_s : u"/usr/share"_s;
        Process app(u"env"_s, {u"XDG_DATA_DIRS="_s + dataDirs, appProgram()}, appHome, address);

        // The panel's colour is what fills its left end, where nothing is drawn.
        QImage shot;
        std::optional<QRect> heart;
        ASSERT_TRUE(waitFor(
            [&] {
                shot = grab(bar);
                heart = heartIn(shot, shot.pixelColor(2, bar.height() / 2));
                return heart && heart->width() >= 10;
            },
            15000))
            << "the heart appears in the panel " << app.output().toStdString();
        pause(500);
        shot = grab(bar);
        const QColor background = shot.pixelColor(2, bar.height() / 2);
        heart = heartIn(shot, background);
        ASSERT_TRUE(heart);
        const QImage picture = shot.copy(heart->adjusted(-2, -2, 2, 2));
        const double contrast = thrumlet::testing::inkContrast(picture, background);
        const QString name = (dark ? u"heart-dark"_s : u"heart-light"_s) +
                             (host.installed ? u"-installed.png"_s : u".png"_s);
        picture.scaled(picture.size() * 4).save(dir.filePath(name));
        EXPECT_GE(contrast, 3.0) << "against " << background.name().toStdString();
        std::printf("heart (%s) on the %s panel %s: %.2f:1\n",
                    host.installed ? "installed icon" : "pictures", dark ? "dark" : "light",
                    qPrintable(background.name()), contrast);
        EXPECT_FALSE(menuWindow()) << "the heart is in the tray, no window";
        if (!last) {
            panel.reset();
            bus.reset();
            ASSERT_TRUE(waitFor([] { return !panelWindow(); }, 5000));
            continue;
        }

        // The panel draws the menu; the first item opens the window at the panel's edge.
        const QPoint middle = bar.topLeft() + heart->center();
        click(middle, 3);
        std::optional<QRect> menu;
        ASSERT_TRUE(waitFor([&] { return (menu = panelMenu()).has_value(); }, 5000))
            << "the panel shows the menu";
        pickFromMenu(*menu, true);
        std::optional<Window> window;
        ASSERT_TRUE(waitFor([&] { return (window = menuWindow()).has_value(); }, 5000))
            << "Open Thrumlet opens the window";
        pause(300);
        window = menuWindow();
        EXPECT_LE(window->geometry.top(), bar.bottom() + 40) << "at the panel, not centred";
        EXPECT_TRUE(windowProperties(window->id).contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s));
        pressKey(u"Escape"_s);
        ASSERT_TRUE(waitFor([] { return !menuWindow(); }, 5000));

        // The last item quits.
        click(middle, 3);
        ASSERT_TRUE(waitFor([&] { return (menu = panelMenu()).has_value(); }, 5000));
        pickFromMenu(*menu, false);
        EXPECT_EQ(app.finish(10000), 0) << "Quit Thrumlet ends the app";
        panel.reset();
        bus.reset();
        ASSERT_TRUE(waitFor([] { return !panelWindow(); }, 5000));
    }
}

TEST_F(XfcePanel, APanelThatStartsAfterTheAppGetsTheHeart) {
    ASSERT_NO_FATAL_FAILURE(startBus(true));
    Process app(appProgram(), {}, appHome, address);
    ASSERT_TRUE(waitFor([] { return menuWindow().has_value(); }, 15000))
        << "no tray yet: the app's own window " << app.output().toStdString();
    ASSERT_NO_FATAL_FAILURE(startPanel());
    EXPECT_TRUE(waitFor([&] { return app.output().contains(u"A system tray appeared"_s); }, 15000))
        << app.output().toStdString();
    EXPECT_TRUE(waitFor([] { return !menuWindow(); }, 5000)) << "the window gives way to the heart";
    Process open(appProgram(), {u"--open"_s}, appHome, address);
    EXPECT_EQ(open.finish(10000), 0);
    std::optional<Window> window;
    ASSERT_TRUE(waitFor([&] { return (window = menuWindow()).has_value(); }, 5000))
        << "opened as the panel at the heart";
    EXPECT_TRUE(windowProperties(window->id).contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s));
    pressKey(u"Escape"_s);
    ASSERT_TRUE(waitFor([] { return !menuWindow(); }, 5000));

    // A panel restarting is not a panel gone: the heart comes back, no window pops up.
    panel.reset();
    ASSERT_TRUE(waitFor([] { return !panelWindow(); }, 5000));
    ASSERT_NO_FATAL_FAILURE(startPanel());
    pause(4000);
    EXPECT_FALSE(menuWindow());
    EXPECT_EQ(app.output().count(u"No system tray on this desktop"_s), 1)
        << app.output().toStdString();
}

namespace {

// lxqt-panel with only its two trays, on a bus of its own; without a layout of its own it
// loads no plugins at all.
class LxqtPanel : public ::testing::Test {
protected:
    void SetUp() override {
        const bool required = qEnvironmentVariable("THRUMLET_TEST_SERVICES_REQUIRED") == u"1"_s;
        if (!haveDisplay()) {
            if (required)
                FAIL() << "no X display";
            GTEST_SKIP() << "no X display";
        }
        if (QStandardPaths::findExecutable(u"lxqt-panel"_s).isEmpty()) {
            if (required)
                FAIL() << "lxqt-panel is not installed";
            GTEST_SKIP() << "lxqt-panel is not installed";
        }
        ensureXcbApp();
        ASSERT_TRUE(dir.isValid());
        appHome = dir.filePath(u"app"_s);
        prepareHome(appHome, 0, {u"LXQT23"_s});
        const QString panelHome = dir.filePath(u"panel"_s);
        QDir().mkpath(panelHome + u"/lxqt"_s);
        QFile config(panelHome + u"/lxqt/panel.conf"_s);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("panels=panel1\n\n[panel1]\nplugins=statusnotifier,tray\nposition=Top\n"
                     "panelSize=32\niconSize=22\n\n[statusnotifier]\nalignment=Right\n"
                     "type=statusnotifier\n\n[tray]\nalignment=Right\ntype=tray\n");
        config.close();
        bus.emplace(u"dbus-daemon"_s,
                    QStringList{u"--session"_s, u"--nofork"_s, u"--print-address=1"_s,
                                u"--address=unix:path="_s + dir.filePath(u"bus"_s)});
        ASSERT_TRUE(waitFor([&] { return bus->output().contains(u'\n'); }, 5000));
        address = bus->output().trimmed();
        panel.emplace(u"lxqt-panel"_s, QStringList{}, panelHome, address);
        ASSERT_TRUE(waitFor([&] { return (bar = panelWindow()).has_value(); }, 20000))
            << "the panel shows";
    }

    static std::optional<QRect> panelWindow() {
        return visibleWindow(u"--name"_s, u"^LXQt Panel$"_s, isPanel);
    }

    QTemporaryDir dir;
    QString appHome;
    std::optional<Process> bus;
    QString address;
    std::optional<Process> panel;
    std::optional<QRect> bar;
};

} // namespace

TEST_F(LxqtPanel, TheHeartReadsAndItsMenuOpensTheWindowAtThePanelAndQuits) {
    Process app(appProgram(), {}, appHome, address);
    QImage shot;
    std::optional<QRect> heart;
    QColor background;
    ASSERT_TRUE(waitFor(
        [&] {
            shot = grab(*bar);
            background = shot.pixelColor(2, bar->height() / 2);
            heart = heartIn(shot, background);
            return heart && heart->width() >= 10;
        },
        15000))
        << "the heart appears in the panel " << app.output().toStdString();
    pause(500);
    shot = grab(*bar);
    heart = heartIn(shot, background);
    ASSERT_TRUE(heart);
    const double contrast =
        thrumlet::testing::inkContrast(shot.copy(heart->adjusted(-2, -2, 2, 2)), background);
    EXPECT_GE(contrast, 3.0) << "against " << background.name().toStdString();
    std::printf("heart on lxqt-panel %s: %.2f:1\n", qPrintable(background.name()), contrast);

    const auto menuOfPanel = [] {
        return visibleWindow(u"--classname"_s, u"lxqt-panel"_s, isMenu);
    };
    const QPoint middle = bar->topLeft() + heart->center();
    click(middle, 3);
    std::optional<QRect> menu;
    ASSERT_TRUE(waitFor([&] { return (menu = menuOfPanel()).has_value(); }, 5000))
        << "the panel draws the item's menu";
    pickFromMenu(*menu, true);
    std::optional<Window> window;
    ASSERT_TRUE(waitFor([&] { return (window = menuWindow()).has_value(); }, 5000))
        << "Open Thrumlet opens the window";
    pause(300);
    window = menuWindow();
    EXPECT_LE(window->geometry.top(), bar->bottom() + 40) << "at the panel, not centred";
    EXPECT_GE(window->geometry.right(), bar->right() - 400) << "at the heart's end";
    EXPECT_TRUE(windowProperties(window->id).contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s));
    pressKey(u"Escape"_s);
    ASSERT_TRUE(waitFor([] { return !menuWindow(); }, 5000));

    click(middle, 3);
    ASSERT_TRUE(waitFor([&] { return (menu = menuOfPanel()).has_value(); }, 5000));
    pickFromMenu(*menu, false);
    EXPECT_EQ(app.finish(10000), 0) << "Quit Thrumlet ends the app";
}
