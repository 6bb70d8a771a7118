// SPDX-License-Identifier: MIT
#include "platform/linux/xdg_autostart_login_item.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {
// Checks the autostart login item against real files in temporary folders, and the way a program's
// path is written into an Exec line. Some tests let the item write its entry and read the text
// back, others write an entry themselves and ask the item for its status. A file that cannot be
// read gives an empty string here, so the checks on its text fail in the ordinary way.
QString read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
// The assertion leaves only this helper, so after a failure the calling test still goes on. The
// file is closed on return, and the item then sees the whole text.
void write(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}
} // namespace

TEST(XdgAutostartLoginItem, RegisterWritesTheEntryAndUnregisterRemovesIt) {
    QTemporaryDir home;
    // Neither config nor autostart exists yet, so registering has to create both folders.
    const QString directory = home.filePath(u"config/autostart"_s);
    const QString entry = directory + u"/thrumlet.desktop"_s;
    auto item = xdgAutostartLoginItem(directory, u"/bin/true"_s);

    EXPECT_EQ(item->status(), LoginItemStatus::notRegistered);
    // No value means success. After a failure the optional holds the reason as text.
    EXPECT_EQ(item->registerItem(), std::nullopt);
    EXPECT_EQ(item->status(), LoginItemStatus::enabled);
    const QString text = read(entry);
    EXPECT_TRUE(text.startsWith(u"[Desktop Entry]\n"_s));
    // The line breaks on both sides match a whole line, so the check for Exec cannot be met by the
    // TryExec line.
    EXPECT_TRUE(text.contains(u"\nType=Application\n"_s));
    EXPECT_TRUE(text.contains(u"\nExec=/bin/true\n"_s));
    EXPECT_TRUE(text.contains(u"\nTryExec=/bin/true\n"_s));
    EXPECT_TRUE(text.contains(u"\nName=Thrumlet\n"_s));

    EXPECT_EQ(item->registerItem(), std::nullopt) << "registering again rewrites the entry";
    EXPECT_EQ(item->unregisterItem(), std::nullopt);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(item->status(), LoginItemStatus::notRegistered);

    // Removing an entry that is not there is a failure, and its reason names the file.
    const std::optional<QString> nothingThere = item->unregisterItem();
    ASSERT_TRUE(nothingThere);
    EXPECT_TRUE(nothingThere->contains(entry)) << nothingThere->toStdString();
}

TEST(XdgAutostartLoginItem, StatusFollowsWhatTheDesktopWasToldOrFinds) {
    QTemporaryDir home;
    const QString entry = home.filePath(u"thrumlet.desktop"_s);
    auto item = xdgAutostartLoginItem(home.path(), u"/bin/true"_s);
    // An entry that is hidden or switched off for GNOME counts as not registered, and one whose
    // TryExec program is missing as not found. Only keys in the [Desktop Entry] group count, so
    // Hidden=true below another group header leaves the item enabled.
    const struct {
        QString text;
        LoginItemStatus status;
    } cases[] = {
        {u"[Desktop Entry]\nExec=/bin/true\nHidden=true\n"_s, LoginItemStatus::notRegistered},
        {u"[Desktop Entry]\nExec=/bin/true\nX-GNOME-Autostart-enabled=false\n"_s,
         LoginItemStatus::notRegistered},
        {u"[Desktop Entry]\nExec=/gone\nTryExec=/nonexistent/thrumlet\n"_s,
         LoginItemStatus::notFound},
        {u"[Desktop Entry]\nExec=/bin/true\n[Desktop Action x]\nHidden=true\n"_s,
         LoginItemStatus::enabled},
        {u"[Desktop Entry]\nExec=/bin/true\nHidden=false\n"_s, LoginItemStatus::enabled},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file under one and the same item, so the status has to be
        // read from disk each time and not remembered.
        write(entry, c.text);
        EXPECT_EQ(item->status(), c.status) << c.text.toStdString();
    }
}

TEST(XdgAutostartLoginItem, FailuresCarryAReadableReason) {
    QTemporaryDir home;
    // A plain file where the folder should be.
    const QString blocked = home.filePath(u"autostart"_s);
    write(blocked, u"x"_s);
    auto item = xdgAutostartLoginItem(blocked, u"/bin/true"_s);
    // The folder cannot be made where a file already has its name, so there is nowhere to write
    // the entry and registering has to report it.
    const std::optional<QString> reason = item->registerItem();
    ASSERT_TRUE(reason);
    EXPECT_FALSE(reason->isEmpty());
    EXPECT_EQ(item->status(), LoginItemStatus::notRegistered);
}

TEST(DesktopExecArgument, QuotesAndEscapesWhatTheFormatReserves) {
    // A space only calls for quotes, and a percent sign is doubled because it starts a field code
    // in Exec. For a$b the quoting first gives a\$b, and the escaping of the entry's string value
    // then doubles the backslash to a\\$b. The C++ literal doubles each of these once more, which
    // makes four.
    const struct {
        QString argument, exec;
    } cases[] = {
        {u"/usr/bin/thrumlet"_s, u"/usr/bin/thrumlet"_s},
        {u"/opt/My Apps/thrumlet"_s, u"\"/opt/My Apps/thrumlet\""_s},
        {u"/opt/100%/thrumlet"_s, u"/opt/100%%/thrumlet"_s},
        // Inside quotes `"$\ take a backslash, and every backslash is doubled again.
        {u"/opt/a$b/thrumlet"_s, u"\"/opt/a\\\\$b/thrumlet\""_s},
        {u"/opt/a\"b`c/t"_s, u"\"/opt/a\\\\\"b\\\\`c/t\""_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktopExecArgument(c.argument), c.exec) << c.argument.toStdString();
}
