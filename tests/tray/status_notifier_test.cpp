// SPDX-License-Identifier: MIT
// The StatusNotifierItem against a stand-in watcher and a host's calls, on a bus of its own:
// a watcher on the shared test bus would turn every other test's app into a tray item.
#include "dbus_service_thread.h"
#include "gui_application.h"
#include "patience.h"
#include "tray/desktop_tray.h"
#include "tray/status_notifier_tray.h"
#include "tray/tray_icons.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>
#include <mutex>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;

namespace {

// Runs the tray item on a private dbus-daemon and plays the other two parties itself: a watcher
// that notes registrations, and a host that calls the item over a second connection. The item is
// served by the test's own thread, so a host call is sent without blocking and the event loop runs
// until the reply is there. A watcher has to be up before a tray can be found directly, while the
// desktop tray may be made first and picks the watcher up later. Signals are counted with spies on
// the item, and properties are read back over the bus as a host would read them.
const QString watcherName = u"org.kde.StatusNotifierWatcher"_s;

// Stands in for the desktop's watcher: records who registers which item.
class FakeWatcher final : public QDBusVirtualObject {
public:
    explicit FakeWatcher(QDBusConnection) {}

    // Hands out a copy made under the lock, so the caller can compare it while handleMessage goes
    // on appending.
    QStringList registered() {
        std::lock_guard lock(mutex_);
        return registered_;
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false leaves the call unhandled, and QtDBus answers it with an error.
        if (message.member() != u"RegisterStatusNotifierItem"_s)
            return false;
        {
            std::lock_guard lock(mutex_);
            // For a received message service() is the sender's unique name. A sender :1.3 that
            // registers the name a.b is noted as ":1.3 a.b", the form the tests build from
            // baseService() and serviceName().
            registered_ << message.service() + u' ' + message.arguments().value(0).toString();
        }
        // The reply has to be sent by hand: returning true merely says that the message was dealt
        // with, and the caller would go on waiting.
        connection.send(message.createReply());
        return true;
    }

private:
    std::mutex mutex_;
    QStringList registered_;
};
using Watcher = DBusServiceThread<FakeWatcher>;

class StatusNotifierItem : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(dir.isValid());
        // Without forking, the daemon stays the process that QProcess started, so terminate() in
        // TearDown reaches it. It prints its address to standard output, where it is read below,
        // and its socket lies in the temporary directory.
        daemon.start(u"dbus-daemon"_s,
                     {u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s,
                      u"--address=unix:path="_s + dir.filePath(u"bus"_s)});
        if (!daemon.waitForStarted(5000)) {
            // A machine without the daemon skips these tests, unless the environment says that the
            // services must be there; then it is a failure.
            if (qEnvironmentVariable("THRUMLET_TEST_SERVICES_REQUIRED") == u"1"_s)
                FAIL() << "no dbus-daemon";
            GTEST_SKIP() << "no dbus-daemon";
        }
        // The address line is needed before anything can connect. Its line break is trimmed off,
        // as it would otherwise become part of the address.
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.canReadLine(); },
                                    thrumlet::testing::patient(5000)));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        // Two named connections give the item and the host different unique names, so their
        // traffic goes through the daemon like that of two programs.
        bus.emplace(QDBusConnection::connectToBus(address, u"item"_s));
        host.emplace(QDBusConnection::connectToBus(address, u"host"_s));
        ASSERT_TRUE(bus->isConnected() && host->isConnected());
    }

    void TearDown() override {
        // The handles go first, because QtDBus keeps a connection open while a QDBusConnection
        // still refers to it. Dropping the names afterwards lets the next test's SetUp use "item"
        // and "host" for a new daemon. This also runs after a skipped SetUp, when both optionals
        // are empty and reset() does nothing.
        bus.reset();
        host.reset();
        QDBusConnection::disconnectFromBus(u"item"_s);
        QDBusConnection::disconnectFromBus(u"host"_s);
        daemon.terminate();
        daemon.waitForFinished(5000);
    }

    std::unique_ptr<Watcher> startWatcher() {
        auto watcher = std::make_unique<Watcher>(address, watcherName, u"/StatusNotifierWatcher"_s);
        watcher->start();
        // Waits until the served object exists, since the tests call registered() through this
        // pointer right after this method returns.
        EXPECT_TRUE(QTest::qWaitFor([&] { return watcher->fake.load() != nullptr; },
                                    thrumlet::testing::patient(5000)));
        return watcher;
    }

    // A host's call to the item, answered while this thread keeps serving the item.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        // A blocking call would deadlock until its timeout, because the item that must answer
        // lives on this thread. The wait asked for is a second longer than the call's own 5000 ms,
        // so an unanswered call ends as an error reply and not as one still pending.
        QDBusPendingCall pending = host->asyncCall(message, 5000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); },
                                    thrumlet::testing::patient(6000)));
        return pending.reply();
    }

    QVariant property(const QString& service, const QString& path, const QString& interface,
                      const QString& name) {
        const QDBusMessage reply =
            call(service, path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {interface, name});
        // Get wraps the value in a variant, which is taken off here. An error reply holds no such
        // variant, so it comes out as an invalid QVariant, which reads as an empty string.
        // Structures and arrays are still packed in a QDBusArgument, and callers unpack them with
        // qdbus_cast.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QTemporaryDir dir;
    QProcess daemon;
    QString address;
    std::optional<QDBusConnection> bus;
    std::optional<QDBusConnection> host;
};

const QString itemInterface = u"org.kde.StatusNotifierItem"_s;
const QString menuInterface = u"com.canonical.dbusmenu"_s;

} // namespace

TEST_F(StatusNotifierItem, WithoutAWatcherThereIsNone) {
    EXPECT_FALSE(StatusNotifierTray::find([] { return TrayMenuItems{}; }, *bus));
}

TEST_F(StatusNotifierItem, RegistersWithTheWatcherAndAgainWithANewOne) {
    auto watcher = startWatcher();
    const auto tray = StatusNotifierTray::find([] { return TrayMenuItems{}; }, *bus);
    ASSERT_TRUE(tray);
    // The watcher should see the item's unique name as the sender and its service name as the
    // argument.
    const QString expected = bus->baseService() + u' ' + tray->serviceName();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return watcher->fake.load()->registered() == QStringList{expected}; },
                        thrumlet::testing::patient(5000)));
    // Asked through the host's connection, so it is the daemon that confirms the name is owned.
    EXPECT_TRUE(host->interface()->isServiceRegistered(tray->serviceName()).value());

    // The old watcher must be gone before the new one claims the same name. The new one starts
    // with an empty list, so finding the item there proves a second registration and not a
    // leftover of the first.
    watcher.reset();
    watcher = startWatcher();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return watcher->fake.load()->registered() == QStringList{expected}; },
                        thrumlet::testing::patient(5000)))
        << "a restarted watcher knows the item too";
}

TEST_F(StatusNotifierItem, AWatcherThatComesLaterGetsTheHeartAndOneThatGoesIsMissedAfterAWhile) {
    // The last argument is how long a watcher may be away before the tray counts as gone, kept to
    // one second so that the test can outwait it.
    DesktopTray tray([] { return TrayMenuItems{}; }, *bus, std::chrono::milliseconds(1000));
    QSignalSpy shownChanged(&tray, &Tray::shownChanged);
    // Icon and tip are set while there is no item to show them; the tray has to keep them and pass
    // them on when one is made.
    tray.setIcon(TrayIcon::FilledHeart);
    tray.setToolTip({u"Anna: Connecting…"_s});
    EXPECT_FALSE(tray.shown()) << "no watcher yet (an extension not yet enabled)";
    EXPECT_FALSE(tray.statusNotifierItem());

    auto watcher = startWatcher();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.shown(); }, patient(5000)));
    ASSERT_TRUE(tray.statusNotifierItem());
    const QString expected = bus->baseService() + u' ' + tray.statusNotifierItem()->serviceName();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return watcher->fake.load()->registered() == QStringList{expected}; },
                        patient(5000)));
    EXPECT_FALSE(tray.statusNotifierItem()->iconPixmap().isEmpty()) << "the heart it was given";
    EXPECT_EQ(tray.statusNotifierItem()->toolTip().text, u"Anna: Connecting…"_s) << "and the tip";
    tray.setToolTip({u"Anna: Connected"_s});
    EXPECT_EQ(tray.statusNotifierItem()->toolTip().text, u"Anna: Connected"_s);

    // A panel restarting comes back within the grace: no window pops up meanwhile.
    watcher.reset();
    watcher = startWatcher();
    // Longer than the 1000 ms of grace, so a countdown begun when the watcher left and not stopped
    // by its return would have run out by now. The count stays at 1, from the first appearance.
    QTest::qWait(1500);
    EXPECT_TRUE(tray.shown());
    EXPECT_EQ(shownChanged.count(), 1);

    watcher.reset();
    // This time no watcher follows, so the grace runs out and the second change is reported.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tray.shown(); }, patient(5000)));
    EXPECT_EQ(shownChanged.count(), 2);
}

TEST_F(StatusNotifierItem, AHostSeesTheItemsPicturesAndTitleAndItsClicksReachTheApp) {
    auto watcher = startWatcher();
    const auto tray = StatusNotifierTray::find([] { return TrayMenuItems{}; }, *bus);
    ASSERT_TRUE(tray);
    QSignalSpy newIcon(tray.get(), &StatusNotifierTray::NewIcon);
    tray->setIcon(TrayIcon::RedHeartEmoji);
    EXPECT_EQ(newIcon.count(), 1);
    const QString service = tray->serviceName();
    const QString path = u"/StatusNotifierItem"_s;

    // The property is an array of structures, so it arrives packed and needs the cast below.
    const QDBusArgument pixmapsArgument =
        property(service, path, itemInterface, u"IconPixmap"_s).value<QDBusArgument>();
    const auto pixmaps = qdbus_cast<StatusNotifierPixmaps>(pixmapsArgument);
    ASSERT_FALSE(pixmaps.isEmpty());
    QList<int> sizes;
    for (const StatusNotifierPixmap& pixmap : pixmaps) {
        sizes << pixmap.width;
        EXPECT_EQ(pixmap.width, pixmap.height);
        // Four bytes to a pixel and no padding at the end of rows: a picture 22 wide has 22 * 22 *
        // 4 = 1936 bytes.
        EXPECT_EQ(pixmap.pixels.size(), pixmap.width * pixmap.height * 4);
    }
    EXPECT_TRUE(sizes.contains(22) && sizes.contains(48)) << sizes.size();
    // ARGB in network byte order: the middle of the red heart is opaque and red.
    const StatusNotifierPixmap& picture = pixmaps.last();
    // The byte offset of the pixel at half height and half width. For a picture 48 wide that is
    // (24 * 48 + 24) * 4 = 4704.
    const int middle = (picture.height / 2 * picture.width + picture.width / 2) * 4;
    const auto* argb = reinterpret_cast<const uchar*>(picture.pixels.constData()) + middle;
    EXPECT_EQ(argb[0], 255) << "alpha first";
    EXPECT_GT(argb[1], 150) << "then red";
    EXPECT_LT(argb[3], 120) << "blue last";

    EXPECT_EQ(property(service, path, itemInterface, u"Title"_s).toString(), u"Thrumlet"_s);
    const auto tip = qdbus_cast<StatusNotifierToolTip>(
        property(service, path, itemInterface, u"ToolTip"_s).value<QDBusArgument>());
    EXPECT_EQ(tip.title, u"Thrumlet"_s);
    EXPECT_EQ(tip.text, QString());

    // The host hears of new lines and reads them as markup: a name stays a name.
    QSignalSpy newToolTip(tray.get(), &StatusNotifierTray::NewToolTip);
    // The name carries characters that mean something in markup. The tray gets them raw and the
    // host must read them escaped, with the two lines joined by a line break.
    const QStringList lines{u"Anna <b>&</b>: Connected for 2 h"_s, u"Ben: Connecting…"_s};
    tray->setToolTip(lines);
    tray->setToolTip(lines);
    EXPECT_EQ(newToolTip.count(), 1) << "only for a change";
    const auto told = qdbus_cast<StatusNotifierToolTip>(
        property(service, path, itemInterface, u"ToolTip"_s).value<QDBusArgument>());
    EXPECT_EQ(told.text, u"Anna &lt;b&gt;&amp;&lt;/b&gt;: Connected for 2 h\nBen: Connecting…"_s);
    EXPECT_EQ(property(service, path, itemInterface, u"Menu"_s).value<QDBusObjectPath>().path(),
              u"/MenuBar"_s);

    QSignalSpy activated(tray.get(), &Tray::activated);
    QSignalSpy menuRequested(tray.get(), &Tray::menuRequested);
    // The count is checked as soon as the call is answered, so the click has to reach the app
    // before the reply does. The two numbers are the screen position and arrive as one QPoint.
    call(service, path, itemInterface, u"Activate"_s, {12, 34});
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.first().first().toPoint(), QPoint(12, 34));
    call(service, path, itemInterface, u"ContextMenu"_s, {5, 6});
    ASSERT_EQ(menuRequested.count(), 1);
    EXPECT_EQ(menuRequested.first().first().toPoint(), QPoint(5, 6));
    EXPECT_TRUE(tray->geometry().isEmpty()) << "the host does not say where the icon is";
}

// Installed hearts go by name, so that the host recolours the symbolic ones for its panel and
// finds them where the app is installed; a received heartbeat asks for attention.
TEST_F(StatusNotifierItem, InstalledHeartsGoByNameAndAReceivedOneAsksForAttention) {
    auto watcher = startWatcher();
    // Despite its name this holds the object path; the bus name comes from serviceName().
    const QString service = u"/StatusNotifierItem"_s;
    {
        // Lives in a scope of its own, so this item is gone from the bus before the one with
        // installed icons is made.
        const auto tray = StatusNotifierTray::find([] { return TrayMenuItems{}; }, *bus);
        ASSERT_TRUE(tray);
        EXPECT_EQ(property(tray->serviceName(), service, itemInterface, u"IconName"_s).toString(),
                  QString())
            << "nothing installed: the pictures serve";
    }

    const QString share = dir.filePath(u"share"_s);
    const QString icons = share + u"/icons/hicolor/scalable/status/"_s;
    ASSERT_TRUE(QDir().mkpath(icons));
    for (const QString& name : {u"thrumlet-heart-symbolic"_s, u"thrumlet-heart-sent-symbolic"_s,
                                u"thrumlet-heart-received"_s}) {
        // The files stay empty: for the item to offer a name it is enough that a file of that name
        // exists.
        QFile file(icons + name + u".svg"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    // The variable is changed just around find() and put back before any property is read, so the
    // item must have settled by then where its icons are.
    qputenv("XDG_DATA_DIRS", share.toUtf8() + ":/usr/share");
    const auto tray = StatusNotifierTray::find([] { return TrayMenuItems{}; }, *bus);
    qputenv("XDG_DATA_DIRS", dataDirs);
    ASSERT_TRUE(tray);
    const QString name = tray->serviceName();
    const auto item = [&](const QString& property) {
        // The parameter hides the fixture's method of the same name, hence the explicit this.
        return this->property(name, service, itemInterface, property).toString();
    };
    EXPECT_EQ(item(u"IconThemePath"_s), dir.filePath(u"share/icons"_s));

    struct State {
        TrayIcon icon;
        QString iconName;
        QString status;
    };
    for (const State& state :
         {State{TrayIcon::OutlinedHeart, u"thrumlet-heart-symbolic"_s, u"Active"_s},
          State{TrayIcon::FilledHeart, u"thrumlet-heart-sent-symbolic"_s, u"Active"_s},
          State{TrayIcon::RedHeartEmoji, u"thrumlet-heart-received"_s, u"NeedsAttention"_s},
          State{TrayIcon::OutlinedHeart, u"thrumlet-heart-symbolic"_s, u"Active"_s}}) {
        // A new spy in each round, so counts start at zero.
        QSignalSpy newStatus(tray.get(), &StatusNotifierTray::NewStatus);
        // A status signal is due when the status differs from the one before: none from the
        // outlined to the filled heart, one on going to NeedsAttention, and one on coming back.
        // The fourth state repeats the first to test that way back.
        const QString before = item(u"Status"_s);
        tray->setIcon(state.icon);
        EXPECT_EQ(item(u"IconName"_s), state.iconName);
        EXPECT_EQ(item(u"Status"_s), state.status);
        EXPECT_EQ(newStatus.count(), before == state.status ? 0 : 1) << qPrintable(state.iconName);
    }
    // The last state was an ordinary heart, so the attention icon is on offer even while the item
    // is merely active.
    EXPECT_EQ(item(u"AttentionIconName"_s), u"thrumlet-heart-received"_s);
    const auto attention = qdbus_cast<StatusNotifierPixmaps>(
        property(name, service, itemInterface, u"AttentionIconPixmap"_s).value<QDBusArgument>());
    EXPECT_FALSE(attention.isEmpty()) << "for hosts that find no installed icon";
}

// Hosts subscribe to what the menu's interface says it sends, as the introspection tells them.
TEST_F(StatusNotifierItem, TheMenuOffersEveryMethodAndSignalHostsUse) {
    auto watcher = startWatcher();
    const auto tray = StatusNotifierTray::find([] { return TrayMenuItems{}; }, *bus);
    ASSERT_TRUE(tray);
    const QString xml = call(tray->serviceName(), u"/MenuBar"_s,
                             u"org.freedesktop.DBus.Introspectable"_s, u"Introspect"_s)
                            .arguments()
                            .value(0)
                            .toString();
    for (const QString& member :
         {u"GetLayout"_s, u"GetGroupProperties"_s, u"GetProperty"_s, u"Event"_s, u"EventGroup"_s,
          u"AboutToShow"_s, u"AboutToShowGroup"_s, u"ItemsPropertiesUpdated"_s, u"LayoutUpdated"_s,
          u"ItemActivationRequested"_s})
        EXPECT_TRUE(xml.contains(u"name=\""_s + member + u'"')) << member.toStdString();
}

TEST_F(StatusNotifierItem, TheMenuIsAskedForAfreshAndOnlyItsAvailableItemsAct) {
    auto watcher = startWatcher();
    QStringList chosen;
    QString name;
    // Reads name by reference whenever it is called, so the same function yields another menu once
    // name is set. An entry is its label, whether it is available and what it does; the empty one
    // becomes a separator. With no name the second entry is an unavailable "Send".
    const auto items = [&] {
        return TrayMenuItems{
            {u"Open"_s, true, [&] { chosen << u"Open"_s; }},
            {name.isEmpty() ? u"Send"_s : u"Send to "_s + name, !name.isEmpty(),
             [&] { chosen << u"Send"_s; }},
            {},
            {u"Quit_now"_s, true, [&] { chosen << u"Quit"_s; }},
        };
    };
    const auto tray = StatusNotifierTray::find(items, *bus);
    ASSERT_TRUE(tray);
    const QString service = tray->serviceName();
    const QString path = u"/MenuBar"_s;
    const auto layout = [&] {
        // Asks for everything below the root, id 0: a depth of -1 means no limit, and an empty
        // list means all properties. The reply holds the revision first and the layout second.
        const QDBusMessage reply =
            call(service, path, menuInterface, u"GetLayout"_s, {0, -1, QStringList()});
        return qdbus_cast<DBusMenuLayoutItem>(reply.arguments().value(1).value<QDBusArgument>());
    };

    DBusMenuLayoutItem root = layout();
    ASSERT_EQ(root.children.size(), 4);
    EXPECT_EQ(root.children[0].properties.value(u"label"_s).toString(), u"Open"_s);
    EXPECT_EQ(root.children[1].properties.value(u"enabled"_s), QVariant(false));
    EXPECT_EQ(root.children[2].properties.value(u"type"_s).toString(), u"separator"_s);
    EXPECT_EQ(root.children[3].properties.value(u"label"_s).toString(), u"Quit__now"_s)
        << "an underscore is not taken for an access key";

    // The ids used here follow the position in the menu, counted from 1 because 0 is the root: 2
    // is the Send entry at children[1], 3 the separator and 4 the last entry.
    const auto click = [&](int id) {
        call(service, path, menuInterface, u"Event"_s,
             {id, u"clicked"_s, QVariant::fromValue(QDBusVariant(0)), 0u});
    };
    click(2);
    // An action may run after its click was answered, so the test gives it a moment before
    // concluding that nothing happened.
    QTest::qWait(50);
    EXPECT_TRUE(chosen.isEmpty()) << "the unavailable item does nothing";

    name = u"Ana"_s;
    QSignalSpy layoutUpdated(tray->findChild<DBusMenu*>(), &DBusMenu::LayoutUpdated);
    // Opening the menu makes the item ask for its entries again. They differ from the last layout,
    // so the answer is true and the change is signalled; asked again below with the same name, the
    // answer is false.
    const QDBusMessage needsUpdate = call(service, path, menuInterface, u"AboutToShow"_s, {0});
    EXPECT_EQ(needsUpdate.arguments().value(0), QVariant(true));
    EXPECT_EQ(layoutUpdated.count(), 1);
    root = layout();
    EXPECT_EQ(root.children[1].properties.value(u"label"_s).toString(), u"Send to Ana"_s);
    // An available entry leaves the property out, since hosts take a missing "enabled" as true.
    EXPECT_FALSE(root.children[1].properties.contains(u"enabled"_s));
    const QDBusMessage unchanged = call(service, path, menuInterface, u"AboutToShow"_s, {0});
    EXPECT_EQ(unchanged.arguments().value(0), QVariant(false));

    click(2);
    click(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chosen.size() == 2; }, patient(5000)));
    // Both clicks arrive in the order they were made, and the same id 2 that did nothing before
    // now acts.
    EXPECT_EQ(chosen, (QStringList{u"Send"_s, u"Open"_s}));

    // xfce4-panel and other libdbusmenu hosts send their clicks as a group.
    const auto event = [](int id) {
        // The data is unused here, but a D-Bus variant has to hold some value to be sent, so an
        // empty string goes in.
        return DBusMenuEvent{id, u"clicked"_s, QDBusVariant(QString()), 0u};
    };
    // One reply for three clicks: 4 is a real entry, 9 belongs to no entry and 3 is the separator.
    // Just the 9 comes back, so an unknown id does not stop the others, and the separator counts
    // as known though it has no action.
    const QDBusMessage grouped =
        call(service, path, menuInterface, u"EventGroup"_s,
             {QVariant::fromValue(DBusMenuEventList{event(4), event(9), event(3)})});
    ASSERT_EQ(grouped.type(), QDBusMessage::ReplyMessage) << grouped.errorMessage().toStdString();
    EXPECT_EQ(qdbus_cast<QList<int>>(grouped.arguments().value(0)), QList<int>{9})
        << "an id of no item comes back as an error";
    EXPECT_TRUE(QTest::qWaitFor([&] { return chosen.size() == 3; }, patient(5000)));
    EXPECT_EQ(chosen.last(), u"Quit"_s) << "the separator does nothing";

    const QDBusMessage all = call(service, path, menuInterface, u"GetGroupProperties"_s,
                                  {QVariant::fromValue(QList<int>()), QStringList{u"label"_s}});
    const auto properties =
        qdbus_cast<DBusMenuItemPropertiesList>(all.arguments().value(0).value<QDBusArgument>());
    // The root and four entries, the separator among them, although just the label was asked for.
    EXPECT_EQ(properties.size(), 5) << "no ids asks for the root and every item";
}

TEST_F(StatusNotifierItem, ANewMenuIsAnnouncedToHostsThatKeepTheOldOne) {
    auto watcher = startWatcher();
    QString label = u"Send"_s;
    const auto tray = StatusNotifierTray::find(
        [&] {
            // Reads label afresh on each call, so changing the variable changes the menu.
            return TrayMenuItems{{label, true, [] {}}};
        },
        *bus);
    ASSERT_TRUE(tray);
    QSignalSpy layoutUpdated(tray->findChild<DBusMenu*>(), &DBusMenu::LayoutUpdated);
    // The item compares the new entries with those it last had, so the call alone causes no
    // signal.
    tray->menuChanged();
    EXPECT_EQ(layoutUpdated.count(), 0) << "nothing changed";
    label = u"Send to Ana"_s;
    tray->menuChanged();
    ASSERT_EQ(layoutUpdated.count(), 1);
    // The signal names the revision it announces. The layout fetched afterwards must carry the
    // same number, or a host could not tell that it now has the announced menu.
    const uint revision = layoutUpdated.first().first().toUInt();
    const QDBusMessage reply = call(tray->serviceName(), u"/MenuBar"_s, menuInterface,
                                    u"GetLayout"_s, {0, -1, QStringList()});
    EXPECT_EQ(reply.arguments().value(0).toUInt(), revision);
}
