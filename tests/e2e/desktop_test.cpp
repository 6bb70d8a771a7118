// SPDX-License-Identifier: MIT
// The installed shape of the app on a real X display with a tray (trayer) and a local
// thrumlet-server: tray icon, menu window, heart, glow and the first-run window.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool waitFor(const std::function<bool()>& condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

struct Window {
    QString id;
    QRect geometry;
};

// Visible windows of the app, with their names and places on the screen.
std::vector<std::pair<QString, Window>> appWindows() {
    std::vector<std::pair<QString, Window>> windows;
    const QStringList ids =
        xdotool({u"search"_s, u"--onlyvisible"_s, u"--classname"_s, u"thrumlet"_s})
            .split(u'\n', Qt::SkipEmptyParts);
    static const QRegularExpression place(uR"(Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+))"_s,
                                          QRegularExpression::DotMatchesEverythingOption);
    for (const QString& id : ids) {
        const auto match = place.match(xdotool({u"getwindowgeometry"_s, id}));
        if (!match.hasMatch())
            continue;
        windows.push_back({xdotool({u"getwindowname"_s, id}),
                           {id, QRect(match.captured(1).toInt(), match.captured(2).toInt(),
                                      match.captured(3).toInt(), match.captured(4).toInt())}});
    }
    return windows;
}

std::optional<Window> findWindow(const std::function<bool(const QString&, QRect)>& match) {
    for (const auto& [name, window] : appWindows())
        if (match(name, window.geometry))
            return window;
    return std::nullopt;
}

std::optional<Window> trayIcon() {
    return findWindow([](const QString& name, QRect r) {
        return name == u"Thrumlet"_s && r.width() < 64 && r.height() < 64;
    });
}
std::optional<Window> menuWindow() {
    return findWindow(
        [](const QString& name, QRect r) { return name == u"Thrumlet"_s && r.width() == 360; });
}
std::optional<Window> welcomeWindow() {
    return findWindow([](const QString& name, QRect) { return name == u"Welcome to Thrumlet"_s; });
}

void click(QPoint at) {
    xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s});
}

QImage grab(QRect area) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

int redPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 170 && c.green() < 90 && c.blue() < 110;
        }
    return count;
}

class Process {
public:
    Process(const QString& program, const QStringList& arguments, const QString& configHome = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"QT_QPA_PLATFORM"_s);
        environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        if (!configHome.isEmpty())
            environment.insert(u"XDG_CONFIG_HOME"_s, configHome);
        process_.setProcessEnvironment(environment);
        process_.start(program, arguments);
        process_.waitForStarted(5000);
    }
    ~Process() {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(3000);
    }
    QString output() {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_;
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QString output_;
};

// A configuration home whose backend is the local server.
void writeBackend(const QString& configHome, int port) {
    QDir().mkpath(configHome + u"/thrumlet"_s);
    QFile file(configHome + u"/thrumlet/backend.conf"_s);
    file.open(QIODevice::WriteOnly);
    file.write(u"url=http://127.0.0.1:%1\n"_s.arg(port).toUtf8());
    // The update check stays on this machine too.
    QFile updates(configHome + u"/thrumlet/updates.conf"_s);
    updates.open(QIODevice::WriteOnly);
    updates.write("feed=http://127.0.0.1:9/latest.json\n");
}

const QString code = u"E2EC0D"_s;

} // namespace

TEST(DesktopEndToEnd, TrayMenuHeartGlowAndWelcome) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (qEnvironmentVariable("THRUMLET_TEST_SERVICES_REQUIRED") == u"1"_s)
            FAIL() << "no X display for the desktop test";
        GTEST_SKIP() << "no X display";
    }
    static int argc = 3;
    static char name[] = "desktop_test";
    static char platformOption[] = "-platform";
    static char platform[] = "xcb";
    static char* argv[] = {name, platformOption, platform, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    Q_UNUSED(app);

    QTemporaryDir dir;
    Process server(QString::fromUtf8(THRUMLET_SERVER),
                   {u"--listen"_s, u"127.0.0.1:0"_s, u"--data"_s, dir.filePath(u"server"_s)});
    int port = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            static const QRegularExpression listening(uR"(listening on 127\.0\.0\.1:(\d+))"_s);
            const auto match = listening.match(server.output());
            port = match.hasMatch() ? match.captured(1).toInt() : 0;
            return port != 0;
        },
        10000));

    const QString appHome = dir.filePath(u"app"_s);
    const QString toolHome = dir.filePath(u"tools"_s);
    writeBackend(appHome, port);
    writeBackend(toolHome, port);
    {
        QSettings preferences(appHome + u"/thrumlet/thrumlet.conf"_s, QSettings::IniFormat);
        preferences.setValue(u"people"_s, u"[{\"code\":\"%1\"}]"_s.arg(code).toUtf8());
    }

    Process trayer(u"trayer"_s, {u"--edge"_s, u"top"_s, u"--align"_s, u"right"_s, u"--width"_s,
                                 u"10"_s, u"--height"_s, u"24"_s, u"--SetDockType"_s, u"true"_s});
    ASSERT_TRUE(waitFor(
        [] {
            return !xdotool({u"search"_s, u"--name"_s, u"^panel$"_s}).isEmpty();
        },
        10000));
    Process listener(QString::fromUtf8(THRUMLET_EXECUTABLE), {u"--listen"_s, code}, toolHome);
    ASSERT_TRUE(waitFor([&] { return listener.output().contains(u"status: Connected"_s); }, 10000));

    {
        Process desktop(QString::fromUtf8(THRUMLET_EXECUTABLE), {}, appHome);

        // The first start greets the user; "Got it" closes the window.
        std::optional<Window> welcome;
        ASSERT_TRUE(waitFor([&] { return (welcome = welcomeWindow()).has_value(); }, 15000))
            << desktop.output().toStdString();
        const QRect w = welcome->geometry;
        click({w.right() - 24 - 30, w.bottom() - 24 - 14});
        EXPECT_TRUE(waitFor([] { return !welcomeWindow(); }, 5000));

        std::optional<Window> icon;
        ASSERT_TRUE(waitFor([&] { return (icon = trayIcon()).has_value(); }, 10000))
            << "the heart is in the tray";
        click(icon->geometry.center());
        std::optional<Window> menu;
        ASSERT_TRUE(waitFor([&] { return (menu = menuWindow()).has_value(); }, 5000));
        waitFor([] { return false; }, 500);
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
        const QString runDir = qEnvironmentVariable("THRUMLET_TEST_RUN_DIR", dir.path());
        picture.save(runDir + u"/desktop-menu.png"_s);

        // The heart sits under the header, 92 points across and centred.
        click({menu->geometry.x() + 180, menu->geometry.y() + 117});
        EXPECT_TRUE(
            waitFor([&] { return listener.output().contains(u"thump: heartbeat from "_s); }, 10000))
            << listener.output().toStdString();

        click(icon->geometry.center());
        EXPECT_TRUE(waitFor([] { return !menuWindow(); }, 5000)) << "a second click closes it";

        const QImage atRest = grab(icon->geometry);
        atRest.save(runDir + u"/desktop-tray-rest.png"_s);
        const int redAtRest = redPixels(atRest);
        Process sender(QString::fromUtf8(THRUMLET_EXECUTABLE), {u"--send"_s, code, u"tap"_s},
                       toolHome);
        EXPECT_TRUE(sender.process().waitForFinished(20000));
        EXPECT_EQ(sender.process().exitCode(), 0) << sender.output().toStdString();
        EXPECT_TRUE(
            waitFor([&] { return redPixels(grab(icon->geometry)) > redAtRest + 40; }, 10000))
            << "a heartbeat turns the heart red";
        grab(icon->geometry).save(runDir + u"/desktop-tray-glow.png"_s);

        waitFor([] { return false; }, 500);
        click(icon->geometry.center());
        ASSERT_TRUE(waitFor([] { return menuWindow().has_value(); }, 5000));
        EXPECT_TRUE(
            waitFor([&] { return redPixels(grab(icon->geometry)) <= redAtRest + 10; }, 5000))
            << "opening the menu window stops the glow";
    }

    // A later start does not greet again.
    Process again(QString::fromUtf8(THRUMLET_EXECUTABLE), {}, appHome);
    ASSERT_TRUE(waitFor([] { return trayIcon().has_value(); }, 15000));
    waitFor([] { return false; }, 1500);
    EXPECT_FALSE(welcomeWindow());
}
