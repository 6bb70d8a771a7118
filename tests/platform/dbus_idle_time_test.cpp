// SPDX-License-Identifier: MIT
#include "dbus_service_thread.h"
#include "platform/linux/idle_time_linux.h"
#include "scripted_backend.h"
#include "test_services.h"

#include <QDBusMessage>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;

namespace {

// Answers the idle-time method with a fixed number of milliseconds, typed as the real
// services type it (Mutter: uint64, the screen saver interface: uint32).
template <class Milliseconds, unsigned Value>
class FakeIdleService final : public QDBusVirtualObject {
public:
    explicit FakeIdleService(QDBusConnection bus) : bus_(std::move(bus)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        bus_.send(message.createReply(QVariant::fromValue(Milliseconds(Value))));
        return true;
    }

private:
    QDBusConnection bus_;
};

using FakeMutter = FakeIdleService<qulonglong, 2250>;
using FakeScreenSaver = FakeIdleService<uint, 4500>;

} // namespace

TEST(DBusIdleTime, MutterFirstThenTheScreenSaverInterface) {
    const QByteArray address = serviceVariable("THRUMLET_TEST_DBUS_ADDRESS");
    THRUMLET_NEED_SERVICE(address, "a private session bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    const QString bus = QString::fromUtf8(address);

    EXPECT_FALSE(mutterIdleTime()->secondsSinceLastInput()) << "nobody answers yet";

    DBusServiceThread<FakeScreenSaver> screenSaver(bus, u"org.freedesktop.ScreenSaver"_s,
                                                   u"/org/freedesktop/ScreenSaver"_s);
    screenSaver.start();
    ASSERT_TRUE(waitFor([&] { return screenSaver.fake.load() != nullptr; }));
    EXPECT_EQ(screenSaverIdleTime()->secondsSinceLastInput(), 4.5);
    EXPECT_EQ(linuxIdleTime()->secondsSinceLastInput(), 4.5);

    DBusServiceThread<FakeMutter> mutter(bus, u"org.gnome.Mutter.IdleMonitor"_s,
                                         u"/org/gnome/Mutter/IdleMonitor/Core"_s);
    mutter.start();
    ASSERT_TRUE(waitFor([&] { return mutter.fake.load() != nullptr; }));
    EXPECT_EQ(linuxIdleTime()->secondsSinceLastInput(), 2.25);
}
