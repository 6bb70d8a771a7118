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

namespace {

// A source that answers while `answers` holds a value, counting how often it was made.
struct ScriptedSource {
    std::optional<double> answers;
    int made = 0;
    IdleTimeSource source() {
        return [this]() -> std::unique_ptr<IdleTime> {
            ++made;
            struct Answer final : IdleTime {
                ScriptedSource* script;
                std::optional<double> secondsSinceLastInput() override { return script->answers; }
            };
            auto idle = std::make_unique<Answer>();
            idle->script = this;
            return idle;
        };
    }
};

} // namespace

TEST(IdleTimeSources, NoneAnsweringAtTheStartAreAskedAgainLater) {
    ScriptedSource mutter;
    ScriptedSource x11;
    auto now = std::chrono::steady_clock::time_point();
    const auto noDisplay = []() -> std::unique_ptr<IdleTime> { return nullptr; };
    const std::unique_ptr<IdleTime> idle = firstAnsweringIdleTime(
        {mutter.source(), noDisplay, x11.source()}, std::chrono::seconds(10), [&] { return now; });

    EXPECT_FALSE(idle->secondsSinceLastInput());
    x11.answers = 7.0;
    now += std::chrono::seconds(9);
    EXPECT_FALSE(idle->secondsSinceLastInput()) << "not asked again before the retry time";
    EXPECT_EQ(x11.made, 1);
    now += std::chrono::seconds(1);
    EXPECT_EQ(idle->secondsSinceLastInput(), 7.0);

    // Once one answers it is kept, even when an earlier one appears later.
    mutter.answers = 1.0;
    now += std::chrono::minutes(1);
    EXPECT_EQ(idle->secondsSinceLastInput(), 7.0);
    EXPECT_EQ(mutter.made, 2);

    // A kept source that stops answering is replaced by the first that does.
    x11.answers.reset();
    EXPECT_EQ(idle->secondsSinceLastInput(), 1.0);
}

TEST(DBusIdleTime, AnIdleMonitorThatAppearsAfterTheStartIsFound) {
    const QByteArray address = serviceVariable("THRUMLET_TEST_DBUS_ADDRESS");
    THRUMLET_NEED_SERVICE(address, "a private session bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("DISPLAY", ":thrumlet-none");
    const std::unique_ptr<IdleTime> idle = linuxIdleTime(std::chrono::milliseconds(0));
    EXPECT_FALSE(idle->secondsSinceLastInput()) << "a desktop that is not up yet";

    DBusServiceThread<FakeMutter> mutter(QString::fromUtf8(address),
                                         u"org.gnome.Mutter.IdleMonitor"_s,
                                         u"/org/gnome/Mutter/IdleMonitor/Core"_s);
    mutter.start();
    ASSERT_TRUE(waitFor([&] { return mutter.fake.load() != nullptr; }));
    EXPECT_EQ(idle->secondsSinceLastInput(), 2.25);
}
