// SPDX-License-Identifier: MIT
#include "desktop_harness.h"

#include "patience.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <X11/Xlib.h>

namespace thrumlet::e2e {

using namespace Qt::StringLiterals;

// Runs the app as child processes and watches it from outside, through xdotool, xprop, Xlib and
// screen grabs. A test needs ensureXcbApp before it waits or grabs, and prepareHome before it
// starts a Process on that home. The window finders take a fresh snapshot on each call, so they
// belong inside a waitFor condition when the app needs time to react. Destroying a Process ends
// its child.
bool haveDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

void ensureXcbApp() {
    // QGuiApplication keeps references to argc and argv for its whole life, so they are static.
    static int argc = 3;
    static char name[] = "desktop_test";
    static char platformOption[] = "-platform";
    static char platform[] = "xcb";
    static char* argv[] = {name, platformOption, platform, nullptr};
    // The initialiser runs on the first call only; later calls keep the same application.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    Q_UNUSED(app);
}

namespace {

bool runEventsUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0.
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        // Handling events lets process output and exits arrive during the wait. The sleep keeps
        // the loop from spinning when no events are queued, and the wait can overrun its limit by
        // about one round.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

} // namespace

bool waitFor(const std::function<bool()>& condition, int ms) {
    return runEventsUntil(condition, testing::patient(ms));
}

void pause(int ms) {
    // A condition that never holds uses up the whole time while events are still handled, which a
    // plain sleep would not do.
    runEventsUntil([] { return false; }, ms);
}

QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    process.waitForFinished(5000);
    // A program that fails to start gives an empty string, just like a search without matches.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::vector<Window> appWindows() {
    std::vector<Window> windows;
    const QStringList ids =
        xdotool({u"search"_s, u"--onlyvisible"_s, u"--classname"_s, u"thrumlet"_s})
            .split(u'\n', Qt::SkipEmptyParts);
    // Position and geometry are on separate lines, so the dot has to match newlines as well.
    // Position: -5,40 with Geometry: 360x500 becomes QRect(-5, 40, 360, 500).
    static const QRegularExpression place(uR"(Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+))"_s,
                                          QRegularExpression::DotMatchesEverythingOption);
    for (const QString& id : ids) {
        const auto match = place.match(xdotool({u"getwindowgeometry"_s, id}));
        // A window can disappear between the search and this query, and is then left out.
        if (!match.hasMatch())
            continue;
        windows.push_back({id, xdotool({u"getwindowname"_s, id}),
                           QRect(match.captured(1).toInt(), match.captured(2).toInt(),
                                 match.captured(3).toInt(), match.captured(4).toInt())});
    }
    return windows;
}

std::optional<Window> findWindow(const std::function<bool(const Window&)>& match) {
    for (const Window& window : appWindows())
        if (match(window))
            return window;
    return std::nullopt;
}

std::optional<Window> trayIcon() {
    // The tray icon and the menu share one title, so size tells them apart: below 64 both ways
    // here, exactly 360 wide for the menu.
    return findWindow([](const Window& w) {
        return w.name == u"Thrumlet"_s && w.geometry.width() < 64 && w.geometry.height() < 64;
    });
}

std::optional<Window> menuWindow() {
    return findWindow(
        [](const Window& w) { return w.name == u"Thrumlet"_s && w.geometry.width() == 360; });
}

std::optional<Window> welcomeWindow() {
    return findWindow([](const Window& w) { return w.name == u"Welcome to Thrumlet"_s; });
}

std::optional<QRect> trayPanel() {
    // The anchors keep out windows that merely contain the word, and value(0) gives an empty id
    // when nothing matches.
    const QString id = xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^panel$"_s})
                           .split(u'\n', Qt::SkipEmptyParts)
                           .value(0);
    if (id.isEmpty())
        return std::nullopt;
    static const QRegularExpression place(uR"(Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+))"_s,
                                          QRegularExpression::DotMatchesEverythingOption);
    const auto match = place.match(xdotool({u"getwindowgeometry"_s, id}));
    if (!match.hasMatch())
        return std::nullopt;
    return QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                 match.captured(4).toInt());
}

void click(QPoint at, int button) {
    // One xdotool run does both steps in order, so the pointer is in place before the button goes
    // down.
    xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s,
             QString::number(button)});
}

void pressKey(const QString& key) {
    xdotool({u"key"_s, key});
}

QImage grab(QRect area) {
    // Window 0 stands for the whole screen, so the area is in screen coordinates.
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

int redPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The test adds 0 or 1. A pixel of (200, 60, 80) counts, while white fails on green.
            count += c.red() > 170 && c.green() < 90 && c.blue() < 110;
        }
    return count;
}

void askToClose(const QString& windowId) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    // xdotool prints window ids in decimal, which is what toULong reads by default.
    event.xclient.window = windowId.toULong();
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 selects the data.l array, whose items are longs even where a long has 64 bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window.
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

QString windowProperties(const QString& windowId) {
    QProcess xprop;
    // The icon gets an explicit format of 32-bit cardinals, so its data is printed as numbers.
    xprop.start(u"xprop"_s, {u"-id"_s, windowId, u"-notype"_s, u"_NET_WM_WINDOW_TYPE"_s,
                             u"_MOTIF_WM_HINTS"_s, u"_NET_WM_STATE"_s, u"WM_CLASS"_s, u"-f"_s,
                             u"_NET_WM_ICON"_s, u"32c"_s, u"_NET_WM_ICON"_s});
    xprop.waitForFinished(5000);
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

QString Process::testBus() {
    const QString bus = qEnvironmentVariable("THRUMLET_TEST_DBUS_ADDRESS");
    // Never the user's own bus, nor one that libdbus would start for the display.
    return bus.isEmpty() ? u"unix:path=/nonexistent/thrumlet-test-bus"_s : bus;
}

Process::Process(const QString& program, const QStringList& arguments, const QString& configHome,
                 const QString& busAddress, const QString& display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child inherits the rest of the test's environment, but not a Qt platform chosen for the
    // test run itself.
    environment.remove(u"QT_QPA_PLATFORM"_s);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, busAddress);
    if (!display.isEmpty())
        environment.insert(u"DISPLAY"_s, display);
    if (!configHome.isEmpty())
        environment.insert(u"XDG_CONFIG_HOME"_s, configHome);
    process_.setProcessEnvironment(environment);
    process_.start(program, arguments);
    process_.waitForStarted(5000);
}

Process::~Process() {
    process_.terminate();
    // The child gets three seconds to end by itself before it is killed; the last wait then
    // collects the killed process.
    if (!process_.waitForFinished(3000))
        process_.kill();
    process_.waitForFinished(3000);
}

QString Process::output() {
    // Reading empties the process's buffer, so the text is gathered here and each call returns
    // everything since the start.
    output_ += QString::fromUtf8(process_.readAllStandardOutput());
    return output_;
}

int Process::finish(int ms) {
    // On -1 the process is still running, and the destructor is left to end it.
    if (!waitFor([&] { return process_.state() == QProcess::NotRunning; }, ms))
        return -1;
    // Collects what was written just before the exit.
    output();
    return process_.exitCode();
}

void prepareHome(const QString& configHome, int port, const QStringList& codes, bool firstStart) {
    QDir().mkpath(configHome + u"/thrumlet"_s);
    // The files and settings are written out at the latest when these objects are destroyed on
    // return, so start the app only afterwards.
    QFile backend(configHome + u"/thrumlet/backend.conf"_s);
    backend.open(QIODevice::WriteOnly);
    backend.write(u"url=http://127.0.0.1:%1\n"_s.arg(port == 0 ? 9 : port).toUtf8());
    QFile updates(configHome + u"/thrumlet/updates.conf"_s);
    updates.open(QIODevice::WriteOnly);
    updates.write("feed=http://127.0.0.1:9/latest.json\n");
    QSettings preferences(configHome + u"/thrumlet/thrumlet.conf"_s, QSettings::IniFormat);
    QStringList people;
    // Codes go in without escaping, so they must not contain quotes or backslashes. Codes A and B
    // become [{"code":"A"},{"code":"B"}].
    for (const QString& code : codes)
        people.append(u"{\"code\":\"%1\"}"_s.arg(code));
    if (!codes.isEmpty())
        preferences.setValue(u"people"_s, (u'[' + people.join(u',') + u']').toUtf8());
    if (!firstStart) {
        preferences.setValue(u"welcomeShown"_s, true);
        preferences.setValue(u"loginItemOffered"_s, true);
    }
}

int startServer(Process& server) {
    int port = 0;
    waitFor(
        [&] {
            static const QRegularExpression listening(uR"(listening on 127\.0\.0\.1:(\d+))"_s);
            // Matches against all output so far, so a line that arrives in pieces is recognised on
            // a later round.
            const auto match = listening.match(server.output());
            port = match.hasMatch() ? match.captured(1).toInt() : 0;
            return port != 0;
        },
        10000);
    return port;
}

bool startTray(std::optional<Process>& trayer, const QString& edge) {
    // emplace first destroys a Process already held, so an earlier trayer is ended before the new
    // one starts.
    trayer.emplace(u"trayer"_s,
                   QStringList{u"--edge"_s, edge, u"--align"_s, u"right"_s, u"--width"_s, u"10"_s,
                               u"--height"_s, u"24"_s, u"--SetDockType"_s, u"true"_s});
    return waitFor([] { return trayPanel().has_value(); }, 10000);
}

const QString& appProgram() {
    // The path is a macro fixed at build time and converted once.
    static const QString program = QString::fromUtf8(THRUMLET_EXECUTABLE);
    return program;
}

const QString& serverProgram() {
    static const QString program = QString::fromUtf8(THRUMLET_SERVER);
    return program;
}

} // namespace thrumlet::e2e
