// SPDX-License-Identifier: MIT
#include "touch/haptics.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <set>
#include <vector>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {

// One burst as the actuator saw it: when, which tap, and whether it produced it.
struct Burst {
    double time;
    int id;
    bool produced;
};

// One request to the sound: when it was made and the thump offsets it asked for.
struct SoundRequest {
    double time;
    std::vector<double> offsets;
};

// A fake clock, actuator, sound and main thread sharing one timeline. Sleeps return at once and
// move the clock, so whole patterns play in microseconds with exact times.
class FakeHardware {
public:
    // Pattern times in the tests are offsets from this start, so an event at 0.18 is expected at
    // 100.18.
    double time = 100.0;
    std::vector<Burst> bursts;
    std::vector<double> sleeps;
    std::vector<SoundRequest> sounds;
    // Work for the main thread waits here until a test calls runPosted, which lets a test look at
    // the state before and after delivery.
    std::vector<std::function<void()>> posted;
    std::set<int> failingCalls; // actuator call numbers (from 0) that fail
    // Atomic because FakeSound::available reads it without taking the mutex, possibly on another
    // thread than the one that sets it.
    std::atomic<bool> soundAvailable{true};
    std::function<void()> availabilityChanged;

    HapticsClock clock() {
        // The first function tells the time, the second sleeps until an absolute time. Both
        // capture this object, so the FakeHardware has to outlive the Haptics that holds the
        // clock; the tests declare it first for that reason.
        return {[this] {
                    std::lock_guard lock(mutex);
                    return time;
                },
                [this](double until) {
                    std::lock_guard lock(mutex);
                    // Records how long the sleep would have lasted. A deadline already past counts
                    // as 0, and the max on the next line keeps the clock from running backwards.
                    sleeps.push_back(std::max(0.0, until - time));
                    time = std::max(time, until);
                    ++wakeups;
                    changed.notify_all();
                }};
    }

    TouchInput::PostToMain postToMain() {
        return [this](std::function<void()> work) {
            std::lock_guard lock(mutex);
            posted.push_back(std::move(work));
        };
    }

    // Waits (in real time, bounded) until `done` holds.
    template <class Done> bool waitFor(Done done) {
        // The condition runs with the mutex held, so it may read the lists directly but must not
        // call a member that locks, which would deadlock. On timeout the result is the condition's
        // last value, so callers assert on it.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), done);
    }
    bool waitForBursts(std::size_t count) {
        return waitFor([&] { return bursts.size() >= count; });
    }
    // The worker has slept `count` times: it is past whatever came before.
    bool waitForSleeps(std::size_t count) {
        return waitFor([&] { return wakeups >= count; });
    }

    void runPosted() {
        // The list is taken under the lock but run after its release. Work that posts more work
        // would otherwise lock the same non-recursive mutex again; whatever it posts waits for the
        // next runPosted.
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(mutex);
            work.swap(posted);
        }
        for (auto& w : work)
            w();
    }

    bool actuate(int id) {
        std::lock_guard lock(mutex);
        // The number is used up whether or not the call fails, so failingCalls counts across all
        // taps: with three bursts per tap, call 4 is the second tap's middle burst.
        const bool ok = !failingCalls.contains(calls++);
        // Failed attempts are recorded too, so waitForBursts counts requests to the actuator
        // rather than successes.
        bursts.push_back({time, id, ok});
        changed.notify_all();
        return ok;
    }

    void sound(std::vector<double> offsets) {
        std::lock_guard lock(mutex);
        sounds.push_back({time, std::move(offsets)});
        changed.notify_all();
    }

private:
    // Guards the time, the lists and the counters, which the Haptics worker and the test thread
    // share. Tests read the lists without it only once a wait has shown that the worker has
    // nothing more to add.
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    // Counts sleeps, including those of length 0, and is raised together with the notification
    // that waitForSleeps depends on.
    std::size_t wakeups = 0;
};

class FakeActuator : public Actuator {
public:
    explicit FakeActuator(FakeHardware& hw) : hw_(hw) {}
    bool actuate(int id) override { return hw_.actuate(id); }

private:
    FakeHardware& hw_;
};

class FakeSound : public SoundFeedback {
public:
    explicit FakeSound(FakeHardware& hw) : hw_(hw) {}
    void playThumps(std::vector<double> offsets) override { hw_.sound(std::move(offsets)); }
    bool available() const override { return hw_.soundAvailable; }
    // Keeps the callback instead of calling it, so a test decides when a change is reported.
    void watchAvailability(std::function<void()> changed) override {
        hw_.availabilityChanged = std::move(changed);
    }

private:
    FakeHardware& hw_;
};

HapticsParts withActuator(FakeHardware& hw) {
    HapticsParts parts;
    // Needed for the actuator to be used: with this flag false, Haptics falls back to the sound
    // even when an actuator is present.
    parts.hasTrackpad = true;
    parts.actuator = std::make_unique<FakeActuator>(hw);
    parts.sound = std::make_unique<FakeSound>(hw);
    return parts;
}

HapticsParts soundOnly(FakeHardware& hw, bool trackpad = false) {
    HapticsParts parts;
    parts.hasTrackpad = trackpad;
    parts.sound = std::make_unique<FakeSound>(hw);
    return parts;
}

Pattern patternOf(std::vector<PatternEvent> events) {
    return Pattern{u"test"_s, {}, u"Test"_s, std::move(events)};
}

void expectOffsets(const std::vector<double>& actual, const std::vector<double>& expected) {
    // Stops the loop from indexing past a shorter list. A fatal assertion leaves only this helper,
    // so the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

} // namespace

TEST(Haptics, HeartbeatPlaysThreeBurstsPerPulseAtTheEventTimes) {
    FakeHardware hw;
    Haptics haptics(withActuator(hw), hw.postToMain(), hw.clock());
    haptics.play(*Pattern::find(u"heartbeat"_s));
    // Four events of three bursts each. Playback happens on a worker, so the lists may be compared
    // only after this wait.
    ASSERT_TRUE(hw.waitForBursts(12));

    const double start = 100.0;
    const std::vector<std::pair<double, int>> pulses{{0.0, 6}, {0.18, 4}, {0.9, 6}, {1.08, 4}};
    ASSERT_EQ(hw.bursts.size(), 12u);
    for (std::size_t p = 0; p < pulses.size(); ++p) {
        for (std::size_t b = 0; b < 3; ++b) {
            // Bursts lie in order, three to a pulse: pulse 2, burst 1 is index 7, expected at
            // 100.925 with id 6.
            const Burst& burst = hw.bursts[p * 3 + b];
            EXPECT_NEAR(burst.time, start + pulses[p].first + 0.025 * double(b), 1e-9)
                << "pulse " << p << " burst " << b;
            EXPECT_EQ(burst.id, pulses[p].second);
            EXPECT_TRUE(burst.produced);
        }
    }
    EXPECT_TRUE(hw.sounds.empty()) << "a working actuator needs no sound";
}

TEST(Haptics, StrengthChoosesBetweenTheTwoTaps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.85 itself still gets id 6, while 0.849 gets 4. Values below the range and NaN, which fails
    // every ordered comparison, fall to 4 as well.
    const std::vector<std::pair<double, int>> cases{{0.85, 6}, {1.0, 6},  {0.849, 4},
                                                    {0.0, 4},  {-1.0, 4}, {nan, 4}};
    for (const auto& [strength, id] : cases)
        EXPECT_EQ(Haptics::actuationID(strength), id) << strength;
}

TEST(Haptics, EventsAlreadyDuePlayAtOnceAndEachPulseSleepsTwice) {
    FakeHardware hw;
    Haptics haptics(withActuator(hw), hw.postToMain(), hw.clock());
    // A pulse takes 0.05 s, two gaps of 0.025, so these three start at 100.0, 100.05 and 100.10.
    // An overdue event is pushed back rather than dropped.
    haptics.play(patternOf({{-0.5, 1.0}, {0.0, 0.2}, {0.01, 0.2}}));
    // The ninth burst follows the ninth sleep, so the list of sleeps is complete here. Each event
    // has three: one up to its due time and two between its bursts.
    ASSERT_TRUE(hw.waitForBursts(9));

    // The second event is due before the first pulse has finished, the third likewise.
    const std::vector<double> expectedSleeps{0, 0.025, 0.025, 0, 0.025, 0.025, 0, 0.025, 0.025};
    ASSERT_EQ(hw.sleeps.size(), expectedSleeps.size());
    for (std::size_t i = 0; i < expectedSleeps.size(); ++i)
        EXPECT_NEAR(hw.sleeps[i], expectedSleeps[i], 1e-9) << i;
    EXPECT_NEAR(hw.bursts.back().time, 100.0 + 0.15, 1e-9);
}

TEST(Haptics, PatternsPlayedInARowDoNotInterleave) {
    FakeHardware hw;
    Haptics haptics(withActuator(hw), hw.postToMain(), hw.clock());
    haptics.play(*Pattern::find(u"heartbeat"_s));
    haptics.play(*Pattern::find(u"double"_s));
    // Twelve bursts for heartbeat and six for double. Index 11 is therefore heartbeat's last
    // burst, 12 is double's first and 15 opens double's second pulse.
    ASSERT_TRUE(hw.waitForBursts(18));

    // The second pattern starts after the first one's last burst, from its own start time.
    const double firstEnds = 100.0 + 1.08 + 0.05;
    EXPECT_NEAR(hw.bursts[11].time, firstEnds, 1e-9);
    EXPECT_NEAR(hw.bursts[12].time, firstEnds, 1e-9);
    EXPECT_NEAR(hw.bursts[15].time, firstEnds + 0.25, 1e-9);
    for (std::size_t i = 1; i < hw.bursts.size(); ++i)
        EXPECT_GE(hw.bursts[i].time, hw.bursts[i - 1].time);
}

TEST(Haptics, AFailedActuationSoundsOneThumpForItsTap) {
    FakeHardware hw;
    // The second tap fails twice, the third once; the first works.
    hw.failingCalls = {3, 5, 7};
    Haptics haptics(withActuator(hw), hw.postToMain(), hw.clock());
    // With three calls to a tap, the first tap makes calls 0 to 2, the second 3 to 5 and the third
    // 6 to 8. Calls 3 and 5 fail within one tap and must give one thump between them.
    haptics.play(patternOf({{0.0, 1.0}, {0.5, 1.0}, {1.0, 1.0}}));
    ASSERT_TRUE(hw.waitForBursts(9));

    EXPECT_EQ(hw.bursts.size(), 9u) << "every burst still asks the actuator";
    // The last failure is call 7, made at 101.025, before the clock moves on to the ninth burst,
    // so both requests are in by the time nine bursts are.
    ASSERT_EQ(hw.sounds.size(), 2u);
    EXPECT_NEAR(hw.sounds[0].time, 100.5, 1e-9) << "at the tap's first failed burst";
    EXPECT_NEAR(hw.sounds[1].time, 101.025, 1e-9);
    for (const SoundRequest& sound : hw.sounds)
        expectOffsets(sound.offsets, {0.0});
}

TEST(Haptics, WithoutAnActuatorTheWholePatternGoesToTheSoundAtOnce) {
    FakeHardware hw;
    Haptics haptics(soundOnly(hw), hw.postToMain(), hw.clock());
    haptics.play(*Pattern::find(u"heartbeat"_s));
    haptics.play(*Pattern::find(u"double"_s));
    // No bursts arrive without an actuator, so the wait is on the sound requests; the condition
    // reads them under the fake's mutex.
    ASSERT_TRUE(hw.waitFor([&] { return hw.sounds.size() >= 2; }));

    EXPECT_NEAR(hw.sounds[0].time, 100.0, 1e-9);
    expectOffsets(hw.sounds[0].offsets, {0, 0.18, 0.9, 1.08});
    // The worker waits the first pattern out before handing over the next.
    EXPECT_NEAR(hw.sounds[1].time, 100.0 + 1.13, 1e-9);
    // Offsets count from the pattern's own start, so they begin at 0 again although this request
    // is made at 101.13.
    expectOffsets(hw.sounds[1].offsets, {0, 0.25});
}

TEST(Haptics, LevelSaysHowAHeartbeatIsFelt) {
    struct Case {
        const char* what;
        bool trackpad;
        bool actuator;
        bool sound;
        bool soundServer;
        const char16_t* level;
        bool felt;
    };
    // Force feedback needs both a touchpad and an actuator. Failing that, the level is Sound if
    // there is a sound whose server is available, and otherwise None, the one level that cannot be
    // felt.
    const std::vector<Case> cases{
        {"haptic touchpad", true, true, true, true, u"Force feedback", true},
        {"haptic touchpad, no sound server", true, true, true, false, u"Force feedback", true},
        {"touchpad without haptics", true, false, true, true, u"Sound", true},
        {"no touchpad", false, false, true, true, u"Sound", true},
        {"an actuator without a touchpad is not used", false, true, true, true, u"Sound", true},
        {"no sound server", false, false, true, false, u"None (no sound)", false},
        {"no sound at all", true, false, false, false, u"None (no sound)", false},
    };
    for (const Case& c : cases) {
        FakeHardware hw;
        // Set before the Haptics exists, so that the level read below already reflects it.
        hw.soundAvailable = c.soundServer;
        HapticsParts parts;
        parts.hasTrackpad = c.trackpad;
        if (c.actuator)
            parts.actuator = std::make_unique<FakeActuator>(hw);
        if (c.sound)
            parts.sound = std::make_unique<FakeSound>(hw);
        Haptics haptics(std::move(parts), hw.postToMain(), hw.clock());
        EXPECT_EQ(haptics.level(), QString::fromUtf16(c.level)) << c.what;
        EXPECT_EQ(haptics.canBeFelt(), c.felt) << c.what;
        EXPECT_EQ(haptics.hasTrackpad(), c.trackpad) << c.what;
    }
}

TEST(Haptics, ASoundServerComingAndGoingChangesTheLevelOnTheMainThread) {
    FakeHardware hw;
    // Held by pointer so that the test can destroy it while a report is still queued.
    auto haptics = std::make_unique<Haptics>(soundOnly(hw), hw.postToMain(), hw.clock());
    int notified = 0;
    haptics->onLevelChanged = [&] { ++notified; };
    // The constructor must already have registered for changes; calling an empty std::function
    // below would throw.
    ASSERT_TRUE(hw.availabilityChanged);

    // The callback carries no value, so the flag has to change first: the level is worked out from
    // what available() returns.
    hw.soundAvailable = false;
    hw.availabilityChanged();
    EXPECT_EQ(notified, 0) << "reported from the sound's thread, told on the main thread";
    hw.runPosted();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(haptics->level(), u"None (no sound)"_s);
    EXPECT_FALSE(haptics->canBeFelt());

    hw.soundAvailable = true;
    hw.availabilityChanged();
    hw.runPosted();
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(haptics->level(), u"Sound"_s);

    // A report that arrives after the Haptics is gone finds nobody.
    hw.availabilityChanged();
    // Destroyed after the report was queued and before it runs. The queued work must notice this
    // and do nothing, otherwise it would use a dead object.
    haptics.reset();
    hw.runPosted();
    EXPECT_EQ(notified, 2);
}

TEST(Haptics, PlayingWithNothingToPlayOnStillTakesThePatternsTime) {
    FakeHardware hw;
    HapticsParts parts;
    parts.hasTrackpad = true;
    Haptics haptics(std::move(parts), hw.postToMain(), hw.clock());
    haptics.play(*Pattern::find(u"tap"_s));
    // Has no events and so takes no time, but it must not hold up the pattern queued behind it.
    haptics.play(patternOf({}));
    haptics.play(*Pattern::find(u"double"_s));
    // One sleep for tap and one for double. If the empty pattern slept too, this wait could end
    // before double's sleep had been recorded.
    ASSERT_TRUE(hw.waitForSleeps(2));
    EXPECT_NEAR(hw.sleeps.back(), 0.3, 1e-9) << "double: 0.25 s plus its last pulse";
}

TEST(Haptics, FingerOnPadFollowsTouchFrames) {
    FakeHardware hw;
    HapticsParts parts;
    parts.hasTrackpad = true;
    // Drops whatever is posted. The finger state checked below must therefore change within
    // onContacts itself, with no help from the main thread.
    parts.touch = std::make_shared<TouchInput>([](std::function<void()>) {});
    // Copied before parts is moved into the Haptics, so the test can go on feeding frames to the
    // same TouchInput.
    const auto touch = parts.touch;
    Haptics haptics(std::move(parts), hw.postToMain(), hw.clock());

    EXPECT_TRUE(haptics.touchMonitoring());
    EXPECT_FALSE(haptics.fingerOnPad());
    const std::vector<TouchPoint> one{{0.5, 0.5}};
    touch->onContacts(1, one, 1.0);
    EXPECT_TRUE(haptics.fingerOnPad());
    touch->onContacts(0, {}, 1.1);
    EXPECT_FALSE(haptics.fingerOnPad());

    // Frames without a trackpad are not used, and without frames there is no finger.
    HapticsParts stray;
    // hasTrackpad is left at its default here, and that alone must be enough to have the frames
    // ignored.
    stray.touch = std::make_shared<TouchInput>([](std::function<void()>) {});
    Haptics noTrackpad(std::move(stray), hw.postToMain(), hw.clock());
    EXPECT_FALSE(noTrackpad.touchMonitoring());
    EXPECT_FALSE(noTrackpad.fingerOnPad());
}

TEST(Haptics, RealClockPlaysAndStopsPromptly) {
    FakeHardware hw;
    const auto begin = std::chrono::steady_clock::now();
    {
        // With no clock given, Haptics uses its real one, so this test truly waits.
        Haptics haptics(withActuator(hw), hw.postToMain());
        // After the first tap the worker is in a sleep of about 30 s. Leaving the block destroys
        // the Haptics, which has to wake the worker and finish well within the 5 s limit.
        haptics.play(patternOf({{0.0, 1.0}, {30.0, 1.0}}));
        ASSERT_TRUE(hw.waitForBursts(3));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5))
        << "going away cuts the pattern's long sleep short";
    // Still three: stopping drops the second tap instead of playing it early. The worker is gone
    // by now, so the list can be read without the lock.
    EXPECT_EQ(hw.bursts.size(), 3u);
}
