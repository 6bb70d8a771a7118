// SPDX-License-Identifier: MIT
#include "../platform/dbus_service_thread.h"
#include "interface/appearance.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

// Checks how the desktop's color scheme becomes a dark or light answer, first as a plain mapping
// and then over a message bus. The bus test runs a fake settings portal through a service thread,
// lets DesktopAppearance pick up the starting value, then has the portal announce another one and
// waits for changed. The portal has to be up before the appearance is built, because its first
// answer is checked right after construction.
void ensureApp();

namespace {

// A settings portal that answers the appearance's color-scheme with a fixed value.
class FakePortal : public QDBusVirtualObject {
public:
    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}
    // The starting value 1 maps to dark, so the later announcement of 2 is a real change.
    std::atomic<uint> scheme{1};

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != u"Read"_s)
            return false;
        // Read answers with a variant inside a variant, while the SettingChanged signal in
        // announce carries a single layer. The reader has to unwrap both shapes to the same uint.
        const QVariant inner =
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme.load())));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }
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

TEST(DesktopAppearance, ColorSchemeValues) {
    EXPECT_EQ(DesktopAppearance::darkFromColorScheme(1), true);
    EXPECT_EQ(DesktopAppearance::darkFromColorScheme(2), false);
    // No value is not the same as false: 0 and unknown numbers such as 7 express no preference, so
    // the caller can still choose.
    EXPECT_EQ(DesktopAppearance::darkFromColorScheme(0), std::nullopt);
    EXPECT_EQ(DesktopAppearance::darkFromColorScheme(7), std::nullopt);
}

TEST(DesktopAppearance, FollowsThePortalsColorScheme) {
    ensureApp();
    const QString address = qEnvironmentVariable("THRUMLET_TEST_DBUS_ADDRESS");
    if (address.isEmpty()) {
        // A missing bus normally skips the test, but fails it where the environment says the
        // services must be there.
        if (qEnvironmentVariable("THRUMLET_TEST_SERVICES_REQUIRED") == u"1"_s)
            FAIL() << "no test session bus";
        GTEST_SKIP() << "no test session bus";
    }
    thrumlet::testing::DBusServiceThread<FakePortal> portal(
        address, u"org.freedesktop.portal.Desktop"_s, u"/org/freedesktop/portal/desktop"_s);
    portal.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.fake.load() != nullptr; }));

    const QDBusConnection bus = QDBusConnection::connectToBus(address, u"appearance-test"_s);
    DesktopAppearance appearance(bus);
    EXPECT_TRUE(appearance.dark());

    // The spy is attached before the announcement, so the change cannot pass unobserved.
    QSignalSpy changed(&appearance, &DesktopAppearance::changed);
    portal.fake.load()->announce(2);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_FALSE(appearance.dark());
}
