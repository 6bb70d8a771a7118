// SPDX-License-Identifier: MIT
#include "touch/haptics.h"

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

// One burst as the hardware saw it: when, which tap, and whether the actuator produced it
// (false: the fallback was posted instead).
struct Burst {
    double time;
    int id;
    bool produced;
};

// A fake clock, actuator and main thread sharing one timeline. Sleeps return at once and move
// the clock, so whole patterns play in microseconds with exact times.
class FakeHardware {
public:
    double time = 100.0;
    std::vector<Burst> bursts;
    std::vector<double> sleeps;
    std::vector<std::function<void()>> posted;
    std::set<int> failingCalls; // actuator call numbers (from 0) that fail
    int fallbacks = 0;

    HapticsClock clock() {
        return {[this] {
                    std::lock_guard lock(mutex);
                    return time;
                },
                [this](double until) {
                    std::lock_guard lock(mutex);
                    sleeps.push_back(std::max(0.0, until - time));
                    time = std::max(time, until);
                }};
    }

    TouchInput::PostToMain postToMain() {
        return [this](std::function<void()> work) {
            std::lock_guard lock(mutex);
            if (pendingActuation)
                pendingActuation = false;
            else
                bursts.push_back({time, lastID, false});
            posted.push_back(std::move(work));
            changed.notify_all();
        };
    }

    // Waits (in real time, bounded) until the worker has made `count` bursts.
    bool waitForBursts(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5),
                                [&] { return bursts.size() >= count; });
    }

    void runPosted() {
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
        const bool ok = !failingCalls.contains(calls++);
        lastID = id;
        bursts.push_back({time, id, ok});
        // A failed call is followed by the fallback post; it belongs to this burst.
        pendingActuation = !ok;
        changed.notify_all();
        return ok;
    }

private:
    // Without an actuator only the post shows the burst; its tap id is then unknown (0).
    int lastID = 0;
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    bool pendingActuation = false;
};

class FakeActuator : public Actuator {
public:
    explicit FakeActuator(FakeHardware& hw) : hw_(hw) {}
    bool actuate(int id) override { return hw_.actuate(id); }

private:
    FakeHardware& hw_;
};

class CountingFallback : public FallbackFeedback {
public:
    explicit CountingFallback(int& count) : count_(count) {}
    void perform() override { ++count_; }

private:
    int& count_;
};

class FixedPointer : public PointerActivity {
public:
    explicit FixedPointer(std::optional<double> since) : since_(since) {}
    std::optional<double> secondsSincePointerMoved() const override { return since_; }

private:
    std::optional<double> since_;
};

HapticsParts withActuator(FakeHardware& hw) {
    HapticsParts parts;
    parts.hasTrackpad = true;
    parts.actuator = std::make_unique<FakeActuator>(hw);
    parts.fallback = std::make_unique<CountingFallback>(hw.fallbacks);
    return parts;
}

Pattern patternOf(std::vector<PatternEvent> events) {
    return Pattern{u"test"_s, {}, u"Test"_s, std::move(events)};
}

} // namespace

TEST(Haptics, HeartbeatPlaysThreeBurstsPerPulseAtTheEventTimes) {
    FakeHardware hw;
    Haptics haptics(withActuator(hw), hw.postToMain(), hw.clock());
    EXPECT_EQ(haptics.level(), u"Full \u2705"_s);
    haptics.play(*Pattern::find(u"heartbeat"_s));
    ASSERT_TRUE(hw.waitForBursts(12));

    const double start = 100.0;
    const std::vector<std::pair<double, int>> pulses{{0.0, 6}, {0.18, 4}, {0.9, 6}, {1.08, 4}};
    ASSERT_EQ(hw.bursts.size(), 12u);
    for (std::size_t p = 0; p < pulses.size(); ++p) {
        for (std::size_t b = 0; b < 3; ++b) {
            const Burst& burst = hw.bursts[p * 3 + b];
            EXPECT_NEAR(burst.time, start + pulses[p].first + 0.025 * double(b), 1e-9)
                << "pulse " << p << " burst " << b;
            EXPECT_EQ(burst.id, pulses[p].second);
            EXPECT_TRUE(burst.produced);
        }
    }
    EXPECT_TRUE(hw.posted.empty()) << "a working actuator needs no fallback";
}

TEST(Haptics, StrengthChoosesBetweenTheTwoTaps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<double, int>> cases{{0.85, 6}, {1.0, 6},  {0.849, 4},
                                                    {0.0, 4},  {-1.0, 4}, {nan, 4}};
    for (const auto& [strength, id] : cases)
        EXPECT_EQ(Haptics::actuationID(strength), id) << strength;
}

TEST(Haptics, EventsAlreadyDuePlayAtOnceAndEachPulseSleepsTwice) {
    FakeHardware hw;
    Haptics haptics(withActuator(hw), hw.postToMain(), hw.clock());
    haptics.play(patternOf({{-0.5, 1.0}, {0.0, 0.2}, {0.01, 0.2}}));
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
    ASSERT_TRUE(hw.waitForBursts(18));

    // The second pattern starts after the first one's last burst, from its own start time.
    const double firstEnds = 100.0 + 1.08 + 0.05;
    EXPECT_NEAR(hw.bursts[11].time, firstEnds, 1e-9);
    EXPECT_NEAR(hw.bursts[12].time, firstEnds, 1e-9);
    EXPECT_NEAR(hw.bursts[15].time, firstEnds + 0.25, 1e-9);
    for (std::size_t i = 1; i < hw.bursts.size(); ++i)
        EXPECT_GE(hw.bursts[i].time, hw.bursts[i - 1].time);
}

TEST(Haptics, AFailedActuationFallsBackForThatBurstOnly) {
    FakeHardware hw;
    hw.failingCalls = {1};
    Haptics haptics(withActuator(hw), hw.postToMain(), hw.clock());
    haptics.play(*Pattern::find(u"tap"_s));
    ASSERT_TRUE(hw.waitForBursts(3));

    ASSERT_EQ(hw.bursts.size(), 3u);
    EXPECT_TRUE(hw.bursts[0].produced);
    EXPECT_FALSE(hw.bursts[1].produced);
    EXPECT_TRUE(hw.bursts[2].produced);
    ASSERT_EQ(hw.posted.size(), 1u);
    EXPECT_EQ(hw.fallbacks, 0) << "the fallback runs on the main thread, not the worker";
    hw.runPosted();
    EXPECT_EQ(hw.fallbacks, 1);
}

TEST(Haptics, WithoutATrackpadEveryBurstUsesTheFallback) {
    FakeHardware hw;
    HapticsParts parts;
    parts.fallback = std::make_unique<CountingFallback>(hw.fallbacks);
    // Whatever else was found is not used without a trackpad.
    parts.actuator = std::make_unique<FakeActuator>(hw);
    parts.touch = std::make_shared<TouchInput>([](std::function<void()>) {});
    Haptics haptics(std::move(parts), hw.postToMain(), hw.clock());

    EXPECT_EQ(haptics.level(), u"None (no trackpad)"_s);
    EXPECT_FALSE(haptics.hasTrackpad());
    EXPECT_FALSE(haptics.touchMonitoring());
    haptics.play(*Pattern::find(u"double"_s));
    ASSERT_TRUE(hw.waitForBursts(6));
    EXPECT_NEAR(hw.bursts[3].time, 100.25, 1e-9) << "the fallback keeps the pattern's timing";
    for (const Burst& b : hw.bursts)
        EXPECT_FALSE(b.produced);
    hw.runPosted();
    EXPECT_EQ(hw.fallbacks, 6);
}

TEST(Haptics, ATrackpadWithoutActuatorIsBasic) {
    FakeHardware hw;
    HapticsParts parts;
    parts.hasTrackpad = true;
    Haptics haptics(std::move(parts), hw.postToMain(), hw.clock());
    EXPECT_EQ(haptics.level(), u"Basic"_s);
    EXPECT_TRUE(haptics.hasTrackpad());
    // No fallback either (no audio): playing still works and posts nothing.
    haptics.play(*Pattern::find(u"tap"_s));
}

TEST(Haptics, FallbackPostedAfterTheHapticsIsGoneDoesNothing) {
    FakeHardware hw;
    {
        HapticsParts parts;
        parts.fallback = std::make_unique<CountingFallback>(hw.fallbacks);
        Haptics haptics(std::move(parts), hw.postToMain(), hw.clock());
        haptics.play(*Pattern::find(u"tap"_s));
        ASSERT_TRUE(hw.waitForBursts(3));
    }
    hw.runPosted();
    EXPECT_EQ(hw.fallbacks, 0);
}

TEST(Haptics, FingerOnPadFollowsTouchFramesWhenMonitoring) {
    FakeHardware hw;
    HapticsParts parts;
    parts.hasTrackpad = true;
    parts.touch = std::make_shared<TouchInput>([](std::function<void()>) {});
    parts.pointer = std::make_unique<FixedPointer>(0.0);
    const auto touch = parts.touch;
    Haptics haptics(std::move(parts), hw.postToMain(), hw.clock());

    EXPECT_TRUE(haptics.touchMonitoring());
    EXPECT_FALSE(haptics.fingerOnPad()) << "the pointer does not count while frames arrive";
    const std::vector<TouchPoint> one{{0.5, 0.5}};
    touch->onContacts(1, one, 1.0);
    EXPECT_TRUE(haptics.fingerOnPad());
    touch->onContacts(0, {}, 1.1);
    EXPECT_FALSE(haptics.fingerOnPad());
}

TEST(Haptics, FingerOnPadFollowsThePointerWithoutMonitoring) {
    const std::vector<std::pair<std::optional<double>, bool>> cases{
        {0.0, true}, {0.49, true}, {0.5, false}, {3.0, false}, {std::nullopt, false}};
    for (const auto& [since, expected] : cases) {
        FakeHardware hw;
        HapticsParts parts;
        parts.hasTrackpad = true;
        parts.pointer = std::make_unique<FixedPointer>(since);
        Haptics haptics(std::move(parts), hw.postToMain(), hw.clock());
        EXPECT_EQ(haptics.fingerOnPad(), expected) << since.value_or(-1);
    }
    FakeHardware hw;
    Haptics noPointer(HapticsParts{}, hw.postToMain(), hw.clock());
    EXPECT_FALSE(noPointer.fingerOnPad());
}

TEST(Haptics, RealClockPlaysAndStopsPromptly) {
    FakeHardware hw;
    const auto begin = std::chrono::steady_clock::now();
    {
        Haptics haptics(withActuator(hw), hw.postToMain());
        haptics.play(patternOf({{0.0, 1.0}, {30.0, 1.0}}));
        ASSERT_TRUE(hw.waitForBursts(3));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5))
        << "going away cuts the pattern's long sleep short";
    EXPECT_EQ(hw.bursts.size(), 3u);
}
