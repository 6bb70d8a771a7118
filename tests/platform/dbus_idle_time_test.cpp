// SPDX-License-Identifier: MIT
#include "dbus_service_thread.h"
#include "platform/linux/idle_time_linux.h"
#include "scripted_backend.h"
#include "test_services.h"

#include <QDBusMessage>
#include <gtest/gtest.h>
#include <mutex>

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
    // Every method gets the same reply, whatever its name, and true marks the message as handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        // The C++ type picks the D-Bus type of the reply, so the cast matters as much as the
        // number. A client that expects the other width would not find its value.
        bus_.send(message.createReply(QVariant::fromValue(Milliseconds(Value))));
        return true;
    }

private:
    QDBusConnection bus_;
};

using FakeMutter = FakeIdleService<qulonglong, 2250>;
using FakeScreenSaver = FakeIdleService<uint, 4500>;

// Mutter with its watches: AddUserActiveWatch hands the client under test ids from 1, fire()
// sends WatchFired. Apps of other tests on the shared bus may ask for watches too; they get
// ids from 1000 and are not counted.
class FakeWatchingMutter final : public QDBusVirtualObject {
public:
    explicit FakeWatchingMutter(QDBusConnection bus) : bus_(std::move(bus)) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        // Calls are told apart by the sender's unique bus name, so setClient() must come before
        // the client asks for a watch. Otherwise its watch is taken for a stranger's and gets an
        // id from 1000.
        const bool fromClient = isClient(message.service());
        if (message.member() == u"AddUserActiveWatch"_s) {
            // The counter is also the id: the client's first watch raises it to 1 and is answered
            // with 1, and the second with 2.
            const uint id = fromClient ? uint(++watches) : ++othersWatches_;
            bus_.send(message.createReply(QVariant::fromValue(id)));
        } else if (message.member() == u"RemoveWatch"_s) {
            if (fromClient)
                removed = message.arguments().value(0).toUInt();
            bus_.send(message.createReply());
        } else {
            // Any other call is answered as the idle time, 180000 milliseconds or 180.0 seconds.
            bus_.send(message.createReply(QVariant::fromValue(qulonglong(180000))));
        }
        return true;
    }
    // The signal names no receiver, so everyone listening on the bus can hear it and has only the
    // id to tell whose watch fired.
    void fire(uint id) {
        QDBusMessage signal =
            QDBusMessage::createSignal(u"/org/gnome/Mutter/IdleMonitor/Core"_s,
                                       u"org.gnome.Mutter.IdleMonitor"_s, u"WatchFired"_s);
        signal << id;
        bus_.send(signal);
    }
    void setClient(const QString& uniqueName) {
        // The test sets the name while the service's thread reads it for each message. A QString
        // cannot be shared that way without the lock, unlike the atomic counters.
        const std::lock_guard lock(clientMutex_);
        client_ = uniqueName;
    }

    std::atomic<int> watches{0};
    std::atomic<uint> removed{0};

private:
    bool isClient(const QString& sender) {
        const std::lock_guard lock(clientMutex_);
        return sender == client_;
    }

    QDBusConnection bus_;
    std::mutex clientMutex_;
    QString client_;
    uint othersWatches_ = 999;
};

} // namespace

TEST(DBusIdleTime, MutterFirstThenTheScreenSaverInterface) {
    const QByteArray address = serviceVariable("THRUMLET_TEST_DBUS_ADDRESS");
    THRUMLET_NEED_SERVICE(address, "a private session bus");
    // The address must be set before the first use of the session bus, because Qt opens that
    // connection once and then shares it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    const QString bus = QString::fromUtf8(address);

    EXPECT_FALSE(mutterIdleTime()->secondsSinceLastInput()) << "nobody answers yet";

    DBusServiceThread<FakeScreenSaver> screenSaver(bus, u"org.freedesktop.ScreenSaver"_s,
                                                   u"/org/freedesktop/ScreenSaver"_s);
    screenSaver.start();
    ASSERT_TRUE(waitFor([&] { return screenSaver.fake.load() != nullptr; }));
    // The fake answers 4500 milliseconds, and the reader turns them into 4.5 seconds.
    EXPECT_EQ(screenSaverIdleTime()->secondsSinceLastInput(), 4.5);
    // Mutter is not on the bus yet, so the general source falls through to the screen saver.
    EXPECT_EQ(linuxIdleTime()->secondsSinceLastInput(), 4.5);

    DBusServiceThread<FakeMutter> mutter(bus, u"org.gnome.Mutter.IdleMonitor"_s,
                                         u"/org/gnome/Mutter/IdleMonitor/Core"_s);
    mutter.start();
    ASSERT_TRUE(waitFor([&] { return mutter.fake.load() != nullptr; }));
    // Both services answer now, and 2.25 instead of 4.5 shows that Mutter is asked first.
    EXPECT_EQ(linuxIdleTime()->secondsSinceLastInput(), 2.25);
}

namespace {

// A source that answers while `answers` holds a value, counting how often it was made.
struct ScriptedSource {
    std::optional<double> answers;
    int made = 0;
    // The source and the objects it makes point back to this script, so it must outlive them. They
    // read answers at each call, which lets a test change or clear the answer of a source already
    // in use.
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
    // The test moves this clock by hand. The lambda below reads it by reference, so no real time
    // has to pass.
    auto now = std::chrono::steady_clock::time_point();
    // A source may also give no object at all, and the search must go on to the ones behind it.
    const auto noDisplay = []() -> std::unique_ptr<IdleTime> { return nullptr; };
    const std::unique_ptr<IdleTime> idle = firstAnsweringIdleTime(
        {mutter.source(), noDisplay, x11.source()}, std::chrono::seconds(10), [&] { return now; });

    EXPECT_FALSE(idle->secondsSinceLastInput());
    x11.answers = 7.0;
    now += std::chrono::seconds(9);
    EXPECT_FALSE(idle->secondsSinceLastInput()) << "not asked again before the retry time";
    EXPECT_EQ(x11.made, 1);
    // Nine seconds and one more make exactly the retry time of ten, which is already enough to ask
    // again.
    now += std::chrono::seconds(1);
    EXPECT_EQ(idle->secondsSinceLastInput(), 7.0);

    // Once one answers it is kept, even when an earlier one appears later.
    mutter.answers = 1.0;
    now += std::chrono::minutes(1);
    EXPECT_EQ(idle->secondsSinceLastInput(), 7.0);
    // Mutter was made once at the start and once at the retry. A third time would mean that a kept
    // source does not end the search.
    EXPECT_EQ(mutter.made, 2);

    // A kept source that stops answering is replaced by the first that does.
    x11.answers.reset();
    // The replacement is found within the same call, so the caller never sees a gap while another
    // source can answer.
    EXPECT_EQ(idle->secondsSinceLastInput(), 1.0);
}

TEST(DBusIdleTime, AnIdleMonitorThatAppearsAfterTheStartIsFound) {
    const QByteArray address = serviceVariable("THRUMLET_TEST_DBUS_ADDRESS");
    THRUMLET_NEED_SERVICE(address, "a private session bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    // No X display has this name, so an X11 source cannot answer in place of the missing bus
    // service.
    qputenv("DISPLAY", ":thrumlet-none");
    // A retry time of zero lets the same object search again at its very next call, without a wait
    // in the test.
    const std::unique_ptr<IdleTime> idle = linuxIdleTime(std::chrono::milliseconds(0));
    EXPECT_FALSE(idle->secondsSinceLastInput()) << "a desktop that is not up yet";

    DBusServiceThread<FakeMutter> mutter(QString::fromUtf8(address),
                                         u"org.gnome.Mutter.IdleMonitor"_s,
                                         u"/org/gnome/Mutter/IdleMonitor/Core"_s);
    mutter.start();
    ASSERT_TRUE(waitFor([&] { return mutter.fake.load() != nullptr; }));
    EXPECT_EQ(idle->secondsSinceLastInput(), 2.25);
}

TEST(DBusIdleTime, MutterTellsOfTheNextInputOnceOrSaysItCannot) {
    const QByteArray address = serviceVariable("THRUMLET_TEST_DBUS_ADDRESS");
    THRUMLET_NEED_SERVICE(address, "a private session bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    const QString bus = QString::fromUtf8(address);
    {
        // The inner block ends this service before the plain one below takes the same bus name.
        DBusServiceThread<FakeWatchingMutter> mutter(bus, u"org.gnome.Mutter.IdleMonitor"_s,
                                                     u"/org/gnome/Mutter/IdleMonitor/Core"_s);
        mutter.start();
        ASSERT_TRUE(waitFor([&] { return mutter.fake.load() != nullptr; }));
        FakeWatchingMutter& fake = *mutter.fake.load();
        const std::unique_ptr<IdleTime> idle = mutterIdleTime();
        fake.setClient(QDBusConnection::sessionBus().baseService());
        EXPECT_EQ(idle->secondsSinceLastInput(), 180.0);
        ASSERT_TRUE(idle->reportsInput());

        int inputs = 0;
        idle->watchNextInput([&] { ++inputs; });
        ASSERT_TRUE(waitFor([&] { return fake.watches == 1; }));
        // The count rises when the service handles the call, before its reply has reached the
        // client. The client needs that reply to know its id, so firing at once could be missed.
        spin(100);
        fake.fire(9);
        spin(100);
        EXPECT_EQ(inputs, 0) << "another client's watch";
        fake.fire(1);
        EXPECT_TRUE(waitFor([&] { return inputs == 1; }));
        // The id is the right one, but the watch was used up by its first signal.
        fake.fire(1);
        spin(100);
        EXPECT_EQ(inputs, 1) << "once";

        idle->watchNextInput([&] { inputs += 10; });
        ASSERT_TRUE(waitFor([&] { return fake.watches == 2; }));
        spin(100);
        // Asking again while watch 2 is still open must remove it and drop its callback. The spin
        // before this gives the client time to learn the id that RemoveWatch has to carry.
        idle->watchNextInput([&] { inputs += 100; });
        EXPECT_TRUE(waitFor([&] { return fake.removed == 2u; })) << "the replaced watch goes";
        ASSERT_TRUE(waitFor([&] { return fake.watches == 3; }));
        spin(100);
        fake.fire(3);
        // The first watch added 1 and the third adds 100, which makes 101. Had the replaced
        // callback run as well, it would be 111.
        EXPECT_TRUE(waitFor([&] { return inputs == 101; }));
    }

    // A monitor without watches: the caller hears at once and asks on its schedule.
    DBusServiceThread<FakeMutter> plain(bus, u"org.gnome.Mutter.IdleMonitor"_s,
                                        u"/org/gnome/Mutter/IdleMonitor/Core"_s);
    plain.start();
    ASSERT_TRUE(waitFor([&] { return plain.fake.load() != nullptr; }));
    const std::unique_ptr<IdleTime> idle = mutterIdleTime();
    // A monitor is presumed able to report input until a request for a watch shows otherwise, so
    // this is still true here.
    ASSERT_TRUE(idle->reportsInput());
    int inputs = 0;
    // The callback runs although no input was signalled, so a caller waiting on it is not left
    // hanging. After that reportsInput() turns false and tells the caller to go back to asking for
    // the idle time.
    idle->watchNextInput([&] { ++inputs; });
    EXPECT_TRUE(waitFor([&] { return inputs == 1; }));
    EXPECT_FALSE(idle->reportsInput());
}
