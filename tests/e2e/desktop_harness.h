// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// Driving the real app on the test X display: its processes, its windows as the X server
// sees them, and the pointer and keyboard through xdotool.
namespace thrumlet::e2e {

// Skips the test without a display, fails it when the test services were promised.
bool haveDisplay();
// A Qt application on the X display, for screen grabs.
void ensureXcbApp();

bool waitFor(const std::function<bool()>& condition, int ms);
void pause(int ms);
QString xdotool(const QStringList& arguments);

struct Window {
    QString id;
    QString name;
    QRect geometry;
};

// Visible windows of the app processes.
std::vector<Window> appWindows();
std::optional<Window> findWindow(const std::function<bool(const Window&)>& match);
std::optional<Window> trayIcon();
std::optional<Window> menuWindow();
std::optional<Window> welcomeWindow();
// The panel that trayer draws.
std::optional<QRect> trayPanel();

void click(QPoint at, int button = 1);
void pressKey(const QString& key);
QImage grab(QRect area);
int redPixels(const QImage& image);

// Asks a window to close as a window manager's close button would (WM_DELETE_WINDOW).
void askToClose(const QString& windowId);
// The window's _NET_WM_WINDOW_TYPE, _MOTIF_WM_HINTS, _NET_WM_STATE, WM_CLASS and _NET_WM_ICON
// as xprop prints them.
QString windowProperties(const QString& windowId);

// A child process with its own configuration home and the test session bus (or the bus
// address given), on the test display unless given another, terminated when it goes out of
// scope.
class Process {
public:
    Process(const QString& program, const QStringList& arguments, const QString& configHome = {},
            const QString& busAddress = testBus(), const QString& display = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    QString output();
    QProcess& process() { return process_; }
    // Waits for the end; the exit code, or -1 when it did not end in time.
    int finish(int ms);

    static QString testBus();

private:
    QProcess process_;
    QString output_;
};

// A configuration home whose backend is a local server (port 9 when there is none) and whose
// update check stays on this machine; the given people are paired, the first start's offers
// (welcome window, login item) already made unless `firstStart`.
void prepareHome(const QString& configHome, int port, const QStringList& codes = {},
                 bool firstStart = false);

// thrumlet-server on a free loopback port; the port, 0 when it did not start.
int startServer(Process& server);

// trayer on an edge ("top" or "bottom"); true once its panel is on screen.
bool startTray(std::optional<Process>& trayer, const QString& edge);

const QString& appProgram();
const QString& serverProgram();

} // namespace thrumlet::e2e
