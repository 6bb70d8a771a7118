// SPDX-License-Identifier: MIT
#include "scripted_backend.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace thrumlet::testing;
using namespace Qt::StringLiterals;

// The executable without options: the model on this machine's services; with no tray to
// hold the icon the menu window opens by itself.
TEST(DesktopApp, StartsTheModelWithTheLinuxServices) {
    ScriptedBackend backend;
    QTemporaryDir config;
    {
        // Leaving this inner scope closes the file and makes QSettings write out its values, so
        // both files are on disk before the process starts.
        QFile backendFile(config.filePath(u"thrumlet/backend.conf"_s));
        // QFile does not create missing folders, so the folder has to exist before the file is
        // opened for writing.
        ASSERT_TRUE(QDir().mkpath(config.filePath(u"thrumlet"_s)));
        ASSERT_TRUE(backendFile.open(QIODevice::WriteOnly));
        backendFile.write(u"url=%1\nkey=test-key\n"_s.arg(backend.baseURL()).toUtf8());
        QSettings preferences(config.filePath(u"thrumlet/thrumlet.conf"_s), QSettings::IniFormat);
        preferences.setValue(u"people"_s, QByteArray(R"([{"code":"K7PQ2M"}])"));
    }

    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Everything the process reads or writes below the config folder lands in the temporary
    // directory, so the user's own settings and autostart entries are left alone.
    environment.insert(u"XDG_CONFIG_HOME"_s, config.path());
    // No desktop to talk to: no display, no session bus.
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // The variable is set to a socket that does not exist rather than removed, because a D-Bus
    // client without an address may look for a session bus by itself.
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent"_s);
    app.setProcessEnvironment(environment);
    app.start(QString::fromUtf8(THRUMLET_EXECUTABLE), {});
    ASSERT_TRUE(app.waitForStarted());

    EXPECT_TRUE(waitFor([&] { return !backend.framesWithEvent(u"presence"_s).empty(); }, 10000))
        << "joins the stored code and announces itself";
    const std::vector<QJsonObject> joins = backend.framesWithEvent(u"phx_join"_s);
    ASSERT_FALSE(joins.empty());
    EXPECT_EQ(joins.front()[u"topic"_s], u"realtime:thrumlet-K7PQ2M"_s);

    const QString entry = config.filePath(u"autostart/thrumlet.desktop"_s);
    EXPECT_TRUE(QFile::exists(entry)) << "the first start offers the login item";
    // The object that seeded this file is gone by now, so this one picks up the keys the process
    // has added to it.
    QSettings preferences(config.filePath(u"thrumlet/thrumlet.conf"_s), QSettings::IniFormat);
    EXPECT_EQ(preferences.value(u"deviceID"_s).toString().size(), 36);
    EXPECT_TRUE(preferences.value(u"loginItemOffered"_s).toBool());

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(5000));
    // The output is read after the process has ended, so it is complete. The channels are not
    // merged, so both messages have to come on standard output.
    const QString output = QString::fromUtf8(app.readAllStandardOutput());
    EXPECT_TRUE(output.contains(u"No system tray on this desktop"_s)) << output.toStdString();
    EXPECT_TRUE(output.contains(u"Global hot keys are off"_s)) << output.toStdString();
}
