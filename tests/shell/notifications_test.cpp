// SPDX-License-Identifier: MIT
#include "dbus_service_thread.h"
#include "fake_notification_service.h"
#include "gui_application.h"
#include "linked_views.h"
#include "patience.h"
#include "recording_model.h"
#include "shell/desktop_app.h"
#include "shell/freedesktop_notifications.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;

namespace {

using NotificationService = DBusServiceThread<FakeNotificationService>;

// The private test bus, which the code under test takes for the session bus.
QString testBus() {
    // Has to run before anything asks for QDBusConnection::sessionBus(), which connects once and
    // then hands out the same connection. Without a test address the environment is left alone and
    // the empty result makes the test skip.
    const QString address = qEnvironmentVariable("THRUMLET_TEST_DBUS_ADDRESS");
    if (!address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    return address;
}

// A macro because FAIL and GTEST_SKIP return from the function they stand in; inside a helper they
// would leave just the helper and the test would run on. With THRUMLET_TEST_SERVICES_REQUIRED set
// to 1, a missing bus is a failure instead of a skip.
#define NEED_TEST_BUS(address)                                                                     \
    do {                                                                                           \
        if ((address).isEmpty()) {                                                                 \
            if (qEnvironmentVariable("THRUMLET_TEST_SERVICES_REQUIRED") == u"1"_s)                 \
                FAIL() << "no test session bus";                                                   \
            GTEST_SKIP() << "no test session bus";                                                 \
        }                                                                                          \
    } while (false)

// The fake is published by its thread some time after start(), so its pointer turning non-null is
// the sign to go on. Returns null when that takes too long, which callers must check. The fake is
// borrowed from the returned object, which therefore has to outlive its use.
std::unique_ptr<NotificationService> startService(const QString& address) {
    auto service = std::make_unique<NotificationService>(
        address, u"org.freedesktop.Notifications"_s, u"/org/freedesktop/Notifications"_s);
    service->start();
    if (!QTest::qWaitFor([&] { return service->fake.load() != nullptr; },
                         thrumlet::testing::patient(5000)))
        return nullptr;
    return service;
}

// Returns once everything the service sent before answering a ping has been handled here: one
// bus connection delivers in order, and the ping's answer is queued behind the earlier ones.
bool roundTrip(const QString& service) {
    // Ping belongs to the standard peer interface, which D-Bus libraries answer themselves, so the
    // service needs no code or object for it.
    QDBusMessage ping =
        QDBusMessage::createMethodCall(service, u"/"_s, u"org.freedesktop.DBus.Peer"_s, u"Ping"_s);
    // The watcher is a local like the flag its handler writes to, so a late answer after a timeout
    // finds no handler left.
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(ping));
    bool answered = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&] { answered = true; });
    // An error reply also finishes the call, so true means answered and not that the service
    // exists.
    return QTest::qWaitFor([&] { return answered; }, thrumlet::testing::patient(30000));
}

const QString notificationService = u"org.freedesktop.Notifications"_s;

} // namespace

TEST(FreedesktopNotifications, OneNoticePerKeyReplacedByTheNextAndClickable) {
    ensureApp();
    const QString address = testBus();
    NEED_TEST_BUS(address);
    const auto service = startService(address);
    ASSERT_TRUE(service);
    FakeNotificationService& fake = *service->fake.load();

    FreedesktopNotifications notifications;
    int activated = 0;
    notifications.onActivated = [&] { ++activated; };
    notifications.show(u"K7PQ2M"_s, u"Dad"_s, u"\U0001F493 from Dad at 10:42"_s);
    // Waiting for each notice before showing the next fixes their order in the list, which the
    // checks below index by position.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notices().size() == 1; },
                                thrumlet::testing::patient(5000)));
    notifications.show(u"AB12CD"_s, u"Mum"_s, u"\U0001F493 from Mum at 10:43"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notices().size() == 2; },
                                thrumlet::testing::patient(5000)));
    // The first key's notice id has to be known before its next notice.
    ASSERT_TRUE(roundTrip(notificationService));
    notifications.show(u"K7PQ2M"_s, u"Dad"_s, u"2 heartbeats from Dad while you were away"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notices().size() == 3; },
                                thrumlet::testing::patient(5000)));

    // The fake has handed out ids 1, 2 and, for the replacement, 1 again.
    const auto notices = fake.notices();
    EXPECT_EQ(notices[0].appName, u"Thrumlet"_s);
    EXPECT_EQ(notices[0].summary, u"Dad"_s);
    EXPECT_EQ(notices[0].body, u"\U0001F493 from Dad at 10:42"_s);
    EXPECT_EQ(notices[0].replaces, 0u);
    // This is the action key that click() sends back in its signal.
    EXPECT_TRUE(notices[0].actions.contains(u"default"_s)) << "a click on it does something";
    EXPECT_EQ(notices[0].hints.value(u"desktop-entry"_s).toString(), u"app.thrumlet.Thrumlet"_s)
        << "the desktop file's id, so the notice shows the app's icon";
    EXPECT_EQ(notices[1].replaces, 0u) << "another person has a notice of their own";
    // The third call carries replaces 1, the id answered to the first.
    EXPECT_EQ(notices[2].replaces, notices[0].id) << "the same person's notice is replaced";
    EXPECT_EQ(notices[2].body, u"2 heartbeats from Dad while you were away"_s);

    fake.click(notices[1].id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated == 1; }, thrumlet::testing::patient(5000)));
    // The ids so far are 1 and 2, so 102 belongs to no notice shown here.
    fake.click(notices[1].id + 100);
    // That nothing happens cannot be waited for. The round trip makes sure that the signal has
    // been handled before the counter is read.
    ASSERT_TRUE(roundTrip(notificationService));
    EXPECT_EQ(activated, 1) << "another application's notice is not ours";
}

TEST(FreedesktopNotifications, AnAbsentOrRefusingServiceShowsNothingAndNeverBlocks) {
    ensureApp();
    const QString address = testBus();
    NEED_TEST_BUS(address);
    {
        // The inner scope ends this object before the service starts, so the fake sees calls from
        // the later one alone.
        FreedesktopNotifications notifications;
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i)
            notifications.show(u"K7PQ2M"_s, u"Dad"_s, u"text"_s);
        // Twenty calls share half a second, about 25 ms each, which leaves no room for waiting on
        // an answer. The clock stops before the round trip, which does wait.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
        // The bus has turned them all away before the service below appears.
        ASSERT_TRUE(roundTrip(u"org.freedesktop.DBus"_s));
    }

    const auto service = startService(address);
    ASSERT_TRUE(service);
    FakeNotificationService& fake = *service->fake.load();
    // Set before the first show, so that one is certain to be refused.
    fake.refuse = true;
    FreedesktopNotifications notifications;
    notifications.show(u"K7PQ2M"_s, u"Dad"_s, u"first"_s);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return fake.refusals == 1; }, thrumlet::testing::patient(30000)));
    // The fake counts a refusal before it sends the error, so the count alone does not prove that
    // the error has arrived here.
    ASSERT_TRUE(roundTrip(notificationService));
    fake.refuse = false;
    notifications.show(u"K7PQ2M"_s, u"Dad"_s, u"second"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notices().size() == 1; },
                                thrumlet::testing::patient(5000)));
    // Index 0 is the second text, because the refused one was not recorded.
    EXPECT_EQ(fake.notices()[0].replaces, 0u) << "a refused notice left nothing to replace";
}

// Offscreen there is no tray, as on GNOME without the AppIndicator extension.
TEST(DesktopApp, WithoutATrayReceivedHeartbeatsPopUpANoticeThatOpensTheWindow) {
    ensureApp();
    const QString address = testBus();
    NEED_TEST_BUS(address);
    const auto service = startService(address);
    ASSERT_TRUE(service);
    FakeNotificationService& fake = *service->fake.load();

    RecordingModel model;
    model.addPerson(u"K7PQ2M"_s, u"Dad"_s);
    // Keeps the welcome window of a first start out of this test.
    model.setWelcomeShown(true);
    DesktopApp desktop(model, {QUrl(u"http://127.0.0.1:9/feed.json"_s), u"1.0.0"_s,
                               std::chrono::seconds(30), linkedViews()});
    desktop.start();
    // Whatever the service had to answer during the start is dealt with before the first
    // heartbeat.
    ASSERT_TRUE(roundTrip(notificationService));

    // Just the signal is emitted; the app takes the text from it and the name from the person
    // added above.
    emit model.heartbeatsReceived(u"K7PQ2M"_s, u"\U0001F493 from Dad at 10:42"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notices().size() == 1; },
                                thrumlet::testing::patient(5000)));
    EXPECT_EQ(fake.notices()[0].summary, u"Heartbeat from Dad"_s) << "says what came, not only who";
    EXPECT_EQ(fake.notices()[0].body, u"\U0001F493 from Dad at 10:42"_s);
    // The id of the first notice has to be known before the second heartbeat, or there would be
    // nothing to replace.
    ASSERT_TRUE(roundTrip(notificationService));
    emit model.heartbeatsReceived(u"K7PQ2M"_s, u"3 heartbeats from Dad while you were away"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notices().size() == 2; },
                                thrumlet::testing::patient(5000)));
    EXPECT_EQ(fake.notices()[1].replaces, fake.notices()[0].id);

    model.setGlow(true);
    fake.click(fake.notices()[1].id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.glow(); }, thrumlet::testing::patient(5000)))
        << "the menu window opened";
}
