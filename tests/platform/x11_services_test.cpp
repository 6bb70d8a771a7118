// SPDX-License-Identifier: MIT
#include "fake_services.h"
#include "model/hot_key_actions.h"
#include "platform/linux/hot_keys_linux.h"
#include "platform/linux/idle_time_linux.h"
#include "scripted_backend.h"
#include "test_services.h"
#include "x11_rival_client.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <vector>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;

namespace {

// Runs the X11 hot keys, the idle time and a whole model against a live X display, with xdotool
// typing and moving the pointer. Before each test the fixture reads DISPLAY, and without one the
// test is skipped or fails. The tests set up their service first, then send input, then wait for
// callbacks, because events arrive some time after xdotool has ended. Lock keys and the idle clock
// belong to the display and are shared with other tests, so the tests put lock keys back and wait
// for quiet spells.
class X11ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = serviceVariable("DISPLAY");
        THRUMLET_NEED_SERVICE(display, "an X display");
    }
    QByteArray display;
};

// True means that xdotool ran without an error, not that the key event has reached a client.
bool press(const QString& keys) {
    return run(u"xdotool"_s, {u"key"_s, keys});
}

// Looks for the indicator line in the output of xset, where a varying number of spaces separates
// the name from its state. If xset cannot run, the output is empty and the answer is false.
bool numLockOn() {
    QProcess xset;
    xset.start(u"xset"_s, {u"q"_s});
    xset.waitForFinished();
    return QString::fromUtf8(xset.readAllStandardOutput())
        .contains(QRegularExpression(u"Num Lock:\\s+on"_s));
}

} // namespace

TEST_F(X11ServicesTest, QuickSendKeysFireWithAndWithoutLockKeys) {
    std::vector<int> fired;
    std::vector<HotKey> keys;
    std::uint32_t id = 0;
    // Ids count from 1 in the order of the key codes, and each callback captures its own number by
    // value.
    for (int keyCode : quickSendKeyCodes())
        keys.push_back({keyCode, [&fired, n = ++id] { fired.push_back(static_cast<int>(n)); }});
    std::unique_ptr<HotKeys> hotKeys = x11HotKeys();
    ASSERT_TRUE(hotKeys);
    hotKeys->registerHotKeys(keys);

    // The list is emptied before each press and compared as a whole, so a wrong id fails as well
    // as a missing one.
    const auto expectFires = [&](const QString& combination, int expectedId) {
        fired.clear();
        ASSERT_TRUE(press(combination));
        EXPECT_TRUE(waitFor([&] { return !fired.empty(); })) << combination.toStdString();
        EXPECT_EQ(fired, std::vector<int>{expectedId}) << combination.toStdString();
    };
    // The letter t comes first in the list and the digits follow, so 1 has id 2, 5 has id 6 and 9
    // has id 10.
    expectFires(u"ctrl+alt+t"_s, 1);
    expectFires(u"ctrl+alt+5"_s, 6);
    expectFires(u"ctrl+alt+1"_s, 2);
    expectFires(u"ctrl+alt+9"_s, 10);

    // A press toggles Num Lock, so the steps below work only if it is off at the start.
    ASSERT_FALSE(numLockOn());
    // X adds lock keys to the modifier state and matches a grab on the exact modifiers, so a grab
    // for Control+Alt alone would miss these presses. The steps cover Num Lock alone and then
    // together with Caps Lock.
    ASSERT_TRUE(press(u"Num_Lock"_s));
    ASSERT_TRUE(numLockOn());
    expectFires(u"ctrl+alt+t"_s, 1);
    expectFires(u"ctrl+alt+5"_s, 6);
    ASSERT_TRUE(press(u"Caps_Lock"_s));
    expectFires(u"ctrl+alt+5"_s, 6);
    // The lock state outlives this test on the shared display, so both keys are pressed once more
    // to turn them off.
    ASSERT_TRUE(press(u"Caps_Lock"_s));
    ASSERT_TRUE(press(u"Num_Lock"_s));
    EXPECT_FALSE(numLockOn());

    // Without both modifiers nothing fires.
    fired.clear();
    ASSERT_TRUE(press(u"ctrl+t"_s));
    ASSERT_TRUE(press(u"alt+5"_s));
    spin(200);
    EXPECT_TRUE(fired.empty());
}

TEST_F(X11ServicesTest, AKeyAnotherClientHoldsIsSkipped) {
    // The rival has to hold its key before registerHotKeys runs, since the X server refuses
    // whichever client comes second.
    const std::unique_ptr<RivalGrab> rival = grabControlAlt(display, 'q');
    ASSERT_TRUE(rival);

    std::vector<int> fired;
    std::unique_ptr<HotKeys> hotKeys = x11HotKeys();
    ASSERT_TRUE(hotKeys);
    std::vector<std::uint32_t> held;
    hotKeys->onRegistered = [&](const std::vector<std::uint32_t>& ids) { held = ids; };
    // Key code 12 is the q that the rival holds and 13 is w. The ids follow the position in the
    // list, so w keeps id 2 although the first key is skipped.
    hotKeys->registerHotKeys(
        {{12, [&] { fired.push_back(1); }}, {13, [&] { fired.push_back(2); }}});
    // Checked without waiting, so onRegistered has to be called before registerHotKeys returns.
    EXPECT_EQ(held, std::vector<std::uint32_t>{2}) << "only the key we hold is reported";

    ASSERT_TRUE(press(u"ctrl+alt+q"_s));
    ASSERT_TRUE(press(u"ctrl+alt+w"_s));
    EXPECT_TRUE(waitFor([&] { return !fired.empty(); }));
    // Time for a late callback from the q press, which would add a 1 to the list.
    spin(200);
    EXPECT_EQ(fired, std::vector<int>{2});
}

TEST_F(X11ServicesTest, IdleTimeCountsUpAndInputResetsIt) {
    std::unique_ptr<IdleTime> idle = x11IdleTime();
    ASSERT_TRUE(idle);
    // Other tests share the display and may type at any moment, so wait for a quiet spell.
    double before = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            // A missing reading counts as 0, as if someone had just typed, so the wait goes on and
            // in the end fails rather than passing without a value.
            before = idle->secondsSinceLastInput().value_or(0);
            return before >= 0.4;
        },
        10000));
    ASSERT_TRUE(run(u"xdotool"_s, {u"mousemove_relative"_s, u"--"_s, u"3"_s, u"3"_s}));
    const std::optional<double> after = idle->secondsSinceLastInput();
    ASSERT_TRUE(after);
    // The reading before the move was at least 0.4 seconds, so a smaller one afterwards shows that
    // the move reset the clock.
    EXPECT_LT(*after, 0.4);
    EXPECT_LT(*after, before);

    // The chooser falls through the absent desktop services to the X server.
    std::unique_ptr<IdleTime> chosen = linuxIdleTime();
    EXPECT_TRUE(chosen->secondsSinceLastInput());
}

TEST_F(X11ServicesTest, TheNextInputIsReportedOnceWithoutAsking) {
    std::unique_ptr<IdleTime> idle = x11IdleTime();
    ASSERT_TRUE(idle);
    ASSERT_TRUE(idle->reportsInput());
    ASSERT_TRUE(waitFor([&] { return idle->secondsSinceLastInput().value_or(0) >= 0.3; }, 10000));
    int inputs = 0;
    // The display is quiet when the watch is set, so the input that led up to this point must not
    // set it off.
    idle->watchNextInput([&] { ++inputs; });
    spin(300);
    EXPECT_EQ(inputs, 0) << "no input yet";
    ASSERT_TRUE(run(u"xdotool"_s, {u"mousemove_relative"_s, u"--"_s, u"3"_s, u"3"_s}));
    EXPECT_TRUE(waitFor([&] { return inputs == 1; }, 2000)) << "the server said so by itself";
    // The two dashes end xdotool's options. Without them -3 would be taken for an option and not
    // for a distance.
    ASSERT_TRUE(run(u"xdotool"_s, {u"mousemove_relative"_s, u"--"_s, u"-3"_s, u"-3"_s}));
    spin(300);
    EXPECT_EQ(inputs, 1) << "once per watch";

    // Adding 10 tells the second callback from the first: 1 + 10 gives 11, while a first callback
    // that fired again would make it 12.
    idle->watchNextInput([&] { inputs += 10; });
    ASSERT_TRUE(run(u"xdotool"_s, {u"mousemove_relative"_s, u"--"_s, u"3"_s, u"3"_s}));
    EXPECT_TRUE(waitFor([&] { return inputs == 11; }, 2000)) << "a later watch fires too";
}

TEST_F(X11ServicesTest, AQueuedHeartbeatWaitsUntilInputOnTheDisplay) {
    Device device;
    device.trackpad = false;
    // The counter is shared with the services made from this device, so the test can still read it
    // after they have moved into the model.
    device.sounds = std::make_shared<std::atomic<int>>(0);
    ModelServices services = device.services();
    services.idleTime = x11IdleTime();
    ASSERT_TRUE(services.idleTime);
    // Taken before the services are moved away. The move hands over the pointer and not the object
    // it points to, so the reference still names the same idle time.
    IdleTime& idle = *services.idleTime;
    Model model(std::move(services));

    // Other tests share the display, so wait for a quiet spell first.
    ASSERT_TRUE(waitFor([&] { return idle.secondsSinceLastInput().value_or(0) >= 0.6; }, 10000));
    model.setPending({*Pattern::find(u"heartbeat"_s)});
    spin(50);
    // After a quiet spell of 0.6 seconds the clock can fall below 0.5 only through new input. That
    // would release the heartbeat early and make the next two checks meaningless, so the test
    // stops here.
    ASSERT_GE(idle.secondsSinceLastInput().value_or(0), 0.5) << "someone typed meanwhile";
    EXPECT_EQ(model.pending().size(), 1u) << "nobody at the computer";
    EXPECT_EQ(*device.sounds, 0);

    ASSERT_TRUE(run(u"xdotool"_s, {u"mousemove_relative"_s, u"--"_s, u"3"_s, u"3"_s}));
    // The pointer move alone has to release the queue, and within half a second.
    EXPECT_TRUE(waitFor([&] { return model.pending().empty(); }, 500));
    EXPECT_TRUE(waitFor([&] { return *device.sounds == 1; }));
}
