// SPDX-License-Identifier: MIT
#include "fake_services.h"
#include "local_server.h"
#include "model/model.h"
#include "platform/linux/heartbeat_sound.h"
#include "records/rhythm_recorder.h"
#include "scripted_backend.h"
#include "sound_recording.h"
#include "test_services.h"

#include <gtest/gtest.h>
#include <iostream>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;

namespace {

// Alice and Bob paired through a real server. Bob's computer has no touchpad and is away
// until the test says he is back, so what Alice sends waits and then sounds.
class HeardHeartbeat : public ::testing::Test {
protected:
    void SetUp() override {
        pulse = serviceVariable("THRUMLET_TEST_PULSE_SERVER");
        THRUMLET_NEED_SERVICE(pulse, "the test sound server");
        qputenv("PULSE_SERVER", pulse);

        ASSERT_TRUE(server.running()) << server.output.toStdString();
        alice.backend = bob.backend = server.settings();
        bob.trackpad = false;
        bob.makeSound = [] { return std::make_unique<HeartbeatSound>(); };
        *bob.idle = 30.0;

        a = alice.start();
        a->createCode();
        code = a->people().front().code;
        b = bob.start();
        b->add(code);
        ASSERT_TRUE(waitFor([&] { return a->partnerMeta(code) && b->partnerMeta(code); }, 10000))
            << a->connectionSummary().toStdString() << " / " << b->connectionSummary().toStdString()
            << "\n"
            << server.log().toStdString();
        ASSERT_TRUE(waitFor([&] { return b->hapticsLevel() == u"Sound"_s; }, 5000));
    }

    // Bob comes back to a waiting heartbeat; the thumps he hears, in seconds from the first.
    std::vector<double> heardOnceBack(int seconds) {
        SoundRecording back;
        EXPECT_TRUE(back.start(pulse, u"test.monitor"_s));
        spin(100);
        *bob.idle = 0.1;
        // The test's tick is 5 ms; the rest is room for a busy CI machine.
        EXPECT_TRUE(waitFor([&] { return b->pending().empty(); }, 500));
        spin(seconds * 1000);
        back.stop();
        std::vector<double> onsets = soundOnsets(back.samples(), SoundRecording::sampleRate);
        const double first = onsets.empty() ? 0 : onsets.front();
        std::cout << "thumps heard at";
        for (double& onset : onsets) {
            onset -= first;
            std::cout << ' ' << onset;
        }
        std::cout << " s\n";
        return onsets;
    }

    QByteArray pulse;
    LocalServer server;
    Device alice;
    Device bob;
    std::unique_ptr<Model> a;
    std::unique_ptr<Model> b;
    QString code;
};

} // namespace

TEST_F(HeardHeartbeat, ComesThroughTheServerAndSoundsOnceSomeoneIsThere) {
    SoundRecording away;
    ASSERT_TRUE(away.start(pulse, u"test.monitor"_s));
    a->send(Pattern::all().front(), code);
    ASSERT_TRUE(waitFor([&] { return b->pending().size() == 1; }, 5000));
    spin(1000);
    away.stop();
    EXPECT_LT(peak(away.samples()), 100) << "nothing sounds while nobody is at the computer";
    ASSERT_EQ(b->pending().size(), 1u);

    const std::vector<double> onsets = heardOnceBack(2);
    ASSERT_EQ(onsets.size(), 4u);
    const std::vector<double> heartbeat{0.0, 0.18, 0.9, 1.08};
    for (std::size_t i = 1; i < onsets.size(); ++i)
        EXPECT_NEAR(onsets[i], heartbeat[i], 0.03) << i;
}

// An uneven rhythm as a hand taps it, with a bounce, sounds at Bob's as it was tapped.
TEST_F(HeardHeartbeat, ATappedRhythmSoundsAsItWasTapped) {
    const std::vector<double> taps{7.0, 7.31, 7.335, 7.52, 7.97, 8.13, 8.62, 9.404, 10.9};
    RhythmRecorder recorder;
    std::vector<double> kept;
    for (const double at : taps)
        if (recorder.tap(at))
            kept.push_back(at - taps.front());
    ASSERT_EQ(kept.size(), taps.size() - 1);
    const std::optional<Pattern> rhythm = recorder.rhythm();
    ASSERT_TRUE(rhythm);

    a->send(*rhythm, code);
    ASSERT_TRUE(waitFor([&] { return b->pending().size() == 1; }, 5000));
    EXPECT_EQ(b->pending().front().id, rhythm->id);

    const std::vector<double> onsets = heardOnceBack(5);
    ASSERT_EQ(onsets.size(), kept.size()) << ::testing::PrintToString(onsets);
    for (std::size_t i = 1; i < onsets.size(); ++i)
        EXPECT_NEAR(onsets[i], kept[i], 0.02) << i;
}
