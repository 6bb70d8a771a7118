// SPDX-License-Identifier: MIT
// An invitation link between two desktops, each with its own X display, session bus and
// configuration home, on two servers: the invited app starts from its desktop file's Exec line
// with the link, or takes a link from the command line while it runs, joins on the link's
// server after the user confirms, and keeps its older person on its own server.
#include "desktop_harness.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace thrumlet::e2e;
using namespace Qt::StringLiterals;

namespace {

// The desktop file's Exec line with %u replaced by the link, the program as built.
QStringList execLine(const QString& link) {
    QFile desktop(QStringLiteral(THRUMLET_DESKTOP_FILE));
    if (!desktop.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression exec(u"^Exec=(.*)$"_s, QRegularExpression::MultilineOption);
    QStringList words = exec.match(QString::fromUtf8(desktop.readAll()))
                            .captured(1)
                            .split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty() || words.takeFirst() != u"thrumlet"_s)
        return {};
    for (QString& word : words)
        if (word == u"%u"_s)
            word = link;
    return words;
}

// The link in the form the inviting app gives for a server on plain http.
QString appLink(const QString& code, int port) {
    return u"thrumlet://join/%1?backend=%2&key=%3"_s.arg(
        code, QString::fromUtf8(QUrl::toPercentEncoding(u"http://127.0.0.1:%1"_s.arg(port))),
        QStringLiteral(THRUMLET_DEFAULT_BACKEND_KEY));
}

// The people as the app stored them, by code.
QMap<QString, QJsonObject> storedPeople(const QString& configHome) {
    const QSettings stored(configHome + u"/thrumlet/thrumlet.conf"_s, QSettings::IniFormat);
    QMap<QString, QJsonObject> people;
    for (const QJsonValue& person :
         QJsonDocument::fromJson(stored.value(u"people"_s).toByteArray()).array())
        people.insert(person[u"code"_s].toString(), person.toObject());
    return people;
}

// Whether the app learned the other side's name on the code: it saw them there.
bool sawSomeoneOn(const QString& configHome, const QString& code) {
    return storedPeople(configHome).value(code).contains(u"name"_s);
}

// The listener's presence line shows `count` devices.
bool seesDevices(Process& listener, int count) {
    const QStringList lines = listener.output().split(u'\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (line->startsWith(u"presence: "_s))
            return line->count(u"\": ["_s) == count;
    return false;
}

std::optional<Window> invitationWindow() {
    return findWindow([](const Window& w) { return w.name == u"Join on Thrumlet"_s; });
}

// Joins through the shown window, as a user pressing Return would.
void confirm(const Window& window) {
    xdotool({u"windowactivate"_s, u"--sync"_s, window.id});
    xdotool({u"windowfocus"_s, u"--sync"_s, window.id});
    pause(300);
    pressKey(u"Return"_s);
}

// A display and a session bus of their own, for the inviting desktop.
struct OtherDesktop {
    explicit OtherDesktop(const QString& runDir)
        : xvfb(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s,
                           u"800x600x24"_s}),
          bus(u"dbus-daemon"_s,
              {u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s,
               u"--address=unix:path="_s + runDir + u"/other-bus"_s}) {
        waitFor([&] { return xvfb.output().contains(u'\n'); }, 15000);
        waitFor([&] { return bus.output().contains(u'\n'); }, 15000);
        const QString number = xvfb.output().trimmed();
        if (!number.isEmpty())
            display = u':' + number;
        busAddress = bus.output().trimmed();
    }
    bool ready() const { return !display.isEmpty() && !busAddress.isEmpty(); }

    Process xvfb;
    Process bus;
    QString display;
    QString busAddress;
};

} // namespace

TEST(InvitationEndToEnd, ALinkJoinsOnItsServerBesideAPersonOnAnother) {
    if (!haveDisplay()) {
        if (qEnvironmentVariable("THRUMLET_TEST_SERVICES_REQUIRED") == u"1"_s)
            FAIL() << "no X display for the desktop test";
        GTEST_SKIP() << "no X display";
    }
    ensureXcbApp();
    QTemporaryDir dir;
    OtherDesktop annasDesktop(dir.path());
    ASSERT_TRUE(annasDesktop.ready()) << "Xvfb and dbus-daemon for the inviting desktop";
    Process first(serverProgram(),
                  {u"--listen"_s, u"127.0.0.1:0"_s, u"--data"_s, dir.filePath(u"first"_s)});
    Process second(serverProgram(),
                   {u"--listen"_s, u"127.0.0.1:0"_s, u"--data"_s, dir.filePath(u"second"_s)});
    const int firstPort = startServer(first);
    const int secondPort = startServer(second);
    ASSERT_NE(firstPort, 0);
    ASSERT_NE(secondPort, 0);

    // Anna's app, on the first server, made two codes; Ben, on the second, paired with Carl
    // there before.
    const QString annaHome = dir.filePath(u"anna"_s);
    const QString carlHome = dir.filePath(u"carl"_s);
    const QString benHome = dir.filePath(u"ben"_s);
    prepareHome(annaHome, firstPort);
    QSettings(annaHome + u"/thrumlet/thrumlet.conf"_s, QSettings::IniFormat)
        .setValue(u"people"_s, R"([{"code":"ANNA42","mine":true},{"code":"DORA42","mine":true}])");
    prepareHome(carlHome, secondPort);
    prepareHome(benHome, secondPort, {u"CARL42"_s});
    Process anna(appProgram(), {}, annaHome, annasDesktop.busAddress, annasDesktop.display);
    Process carl(appProgram(), {u"--listen"_s, u"CARL42"_s}, carlHome);
    ASSERT_TRUE(waitFor([&] { return carl.output().contains(u"status: Connected"_s); }, 10000));

    const QStringList exec = execLine(u"http://127.0.0.1:%1/join/ANNA42"_s.arg(firstPort));
    ASSERT_EQ(exec.size(), 1) << "the Exec line takes the link as its one argument";
    Process ben(appProgram(), exec, benHome);
    std::optional<Window> window;
    ASSERT_TRUE(waitFor([&] { return (window = invitationWindow()).has_value(); }, 15000))
        << ben.output().toStdString();
    const QString runDir = qEnvironmentVariable("THRUMLET_TEST_RUN_DIR", dir.path());
    // Found as soon as it is mapped, perhaps before it is drawn.
    QImage picture;
    waitFor([&] { return (picture = grab(window->geometry)).pixel(20, 20) != qRgb(0, 0, 0); },
            5000);
    picture.save(runDir + u"/invitation-window.png"_s);
    EXPECT_TRUE(waitFor([&] { return seesDevices(carl, 2); }, 15000)) << "Ben meets Carl";
    EXPECT_FALSE(storedPeople(benHome).contains(u"ANNA42"_s)) << "nothing is saved before Join";
    confirm(*window);
    EXPECT_TRUE(waitFor([&] { return sawSomeoneOn(benHome, u"ANNA42"_s); }, 20000))
        << ben.output().toStdString();
    EXPECT_TRUE(waitFor([&] { return sawSomeoneOn(annaHome, u"ANNA42"_s); }, 20000))
        << anna.output().toStdString();
    EXPECT_TRUE(waitFor([] { return !invitationWindow(); }, 5000));
    const QSettings stored(benHome + u"/thrumlet/thrumlet.conf"_s, QSettings::IniFormat);
    EXPECT_TRUE(stored.value(u"backends"_s)
                    .toByteArray()
                    .contains(u"\"url\":\"http://127.0.0.1:%1\""_s.arg(firstPort).toUtf8()));
    EXPECT_FALSE(storedPeople(benHome).value(u"CARL42"_s).contains(u"backend"_s));

    // Anna's second code reaches Ben's running app from the command line, as the app's link.
    Process handOver(appProgram(), {appLink(u"DORA42"_s, firstPort)}, benHome);
    EXPECT_EQ(handOver.finish(15000), 0) << handOver.output().toStdString();
    ASSERT_TRUE(waitFor([&] { return (window = invitationWindow()).has_value(); }, 15000));
    confirm(*window);
    EXPECT_TRUE(waitFor([&] { return sawSomeoneOn(benHome, u"DORA42"_s); }, 20000))
        << ben.output().toStdString();
    EXPECT_TRUE(waitFor([&] { return sawSomeoneOn(annaHome, u"DORA42"_s); }, 20000));
    EXPECT_EQ(ben.process().state(), QProcess::Running) << "the running app took it";
    EXPECT_EQ(storedPeople(benHome).keys().join(u' '), u"ANNA42 CARL42 DORA42"_s);
    EXPECT_TRUE(seesDevices(carl, 2)) << "Carl still sees Ben on the second server";
    EXPECT_TRUE(sawSomeoneOn(benHome, u"CARL42"_s));
}
