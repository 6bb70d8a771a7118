// SPDX-License-Identifier: MIT
#include "dbus_service_thread.h"
#include "platform/linux/portal_color_scheme.h"
#include "scripted_backend.h"
#include "test_services.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {

// A settings portal that answers the appearance's color-scheme with a fixed value.
class FakePortal : public QDBusVirtualObject {
public:
    // A QDBusConnection is a handle to a shared connection, so the copy kept here lets announce()
    // send on the bus the portal was given.
    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}
    std::atomic<uint> scheme{1};

    QString introspect(const QString&) const override { return {}; }
    // Only Read is answered, whatever setting it asks for. For other calls the false makes QtDBus
    // send the caller an error, so nobody waits for a reply that will not come.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != u"Read"_s)
            return false;
        // The reply wraps the number in two variants, one inside the other, as the portal's Read
        // does. The change signal below carries only one, so the reader has to unwrap both forms.
        const QVariant inner =
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme.load())));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }
    // This sends the signal alone and leaves scheme as it is, so a Read after announce(2) would
    // still return 1.
    void announce(uint value) {
        QDBusMessage signal =
            QDBusMessage::createSignal(u"/org/freedesktop/portal/desktop"_s,
                                       u"org.freedesktop.portal.Settings"_s, u"SettingChanged"_s);
        signal << u"org.freedesktop.appearance"_s << u"color-scheme"_s
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        bus_.send(signal);
    }

private:
    QDBusConnection bus_;
};

} // namespace

TEST(PortalColorScheme, ColorSchemeValues) {
    EXPECT_EQ(darkFromColorScheme(1), true);
    EXPECT_EQ(darkFromColorScheme(2), false);
    // No stated preference and a number without a meaning both give no answer, which is different
    // from preferring light.
    EXPECT_EQ(darkFromColorScheme(0), std::nullopt);
    EXPECT_EQ(darkFromColorScheme(7), std::nullopt);
}

TEST(PortalColorScheme, FollowsThePortalsSetting) {
    const QString address = qEnvironmentVariable("THRUMLET_TEST_DBUS_ADDRESS");
    if (address.isEmpty()) {
        // FAIL returns from the test, so the skip below is reached only where the services are
        // optional.
        if (qEnvironmentVariable("THRUMLET_TEST_SERVICES_REQUIRED") == u"1"_s)
            FAIL() << "no test session bus";
        GTEST_SKIP() << "no test session bus";
    }
    thrumlet::testing::DBusServiceThread<FakePortal> portal(
        address, u"org.freedesktop.portal.Desktop"_s, u"/org/freedesktop/portal/desktop"_s);
    portal.start();
    // The portal object appears some time after start(), and both the query and announce() need
    // it.
    ASSERT_TRUE(thrumlet::testing::waitFor([&] { return portal.fake.load() != nullptr; }));

    const QDBusConnection bus = QDBusConnection::connectToBus(address, u"appearance-test"_s);
    const auto scheme = portalColorScheme(bus);
    // The portal's first value is 1, which stands for dark.
    EXPECT_EQ(scheme->prefersDark(), true);

    int changes = 0;
    scheme->onChanged = [&] { ++changes; };
    portal.fake.load()->announce(2);
    ASSERT_TRUE(thrumlet::testing::waitFor([&] { return changes == 1; }, 5000));
    // The portal would still answer 1 if asked again, so false can only have come from the value
    // inside the signal.
    EXPECT_EQ(scheme->prefersDark(), false);
}

TEST(PortalColorScheme, StatesNothingWithoutABus) {
    // A connection name that was never registered gives an unconnected QDBusConnection, so no real
    // bus is needed here.
    const auto scheme = portalColorScheme(QDBusConnection(u"not-connected"_s));
    EXPECT_EQ(scheme->prefersDark(), std::nullopt);
}
