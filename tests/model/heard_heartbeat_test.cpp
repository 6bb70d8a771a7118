// SPDX-License-Identifier: MIT
#include "fake_services.h"
#include "local_server.h"
#include "model/model.h"
#include "platform/linux/heartbeat_sound.h"
#include "scripted_backend.h"
#include "sound_recording.h"
#include "test_services.h"

#include <gtest/gtest.h>
#include <iostream>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;

// Bob's computer has no touchpad: Alice's heartbeat waits until Bob is back at it, then sounds
// with the pattern's timing.
TEST(HeardHeartbeat, ComesThroughTheServerAndSoundsOnceSomeoneIsThere) {
    const QByteArray pulse = serviceVariable("THRUMLET_TEST_PULSE_SERVER");
    THRUMLET_NEED_SERVICE(pulse, "the test sound server");
    qputenv("PULSE_SERVER", pulse);

    LocalServer server;
    ASSERT_TRUE(server.running()) << server.output.toStdString();
    Device alice;
    Device bob;
    alice.backend = bob.backend = server.settings();
    bob.trackpad = false;
    bob.makeSound = [] { return std::make_unique<HeartbeatSound>(); };
    *bob.idle = 30.0;

    auto a = alice.start();
    a->createCode();
    const QString code = a->people().front().code;
    auto b = bob.start();
    b->add(code);
    ASSERT_TRUE(waitFor([&] { return a->partnerMeta(code) && b->partnerMeta(code); }, 10000))
        << a->connectionSummary().toStdString() << " / " << b->connectionSummary().toStdString()
        << "\n"
        << server.log().toStdString();
    ASSERT_TRUE(waitFor([&] { return b->hapticsLevel() == u"Sound"_s; }, 5000));

    SoundRecording away;
    ASSERT_TRUE(away.start(pulse, u"test.monitor"_s));
    a->send(Pattern::all().front(), code);
    ASSERT_TRUE(waitFor([&] { return b->pending().size() == 1; }, 5000));
    spin(1000);
    away.stop();
    EXPECT_LT(peak(away.samples()), 100) << "nothing sounds while nobody is at the computer";
    ASSERT_EQ(b->pending().size(), 1u);

    SoundRecording back;
    ASSERT_TRUE(back.start(pulse, u"test.monitor"_s));
    spin(100);
    *bob.idle = 0.1;
    // The test's tick is 5 ms; the rest is room for a busy CI machine.
    ASSERT_TRUE(waitFor([&] { return b->pending().empty(); }, 500));
    spin(2000);
    back.stop();

    const std::vector<double> onsets = soundOnsets(back.samples(), SoundRecording::sampleRate);
    std::cout << "thumps heard at";
    for (const double onset : onsets)
        std::cout << ' ' << onset - onsets.front();
    std::cout << " s\n";
    ASSERT_EQ(onsets.size(), 4u);
    const std::vector<double> heartbeat{0.0, 0.18, 0.9, 1.08};
    for (std::size_t i = 1; i < onsets.size(); ++i)
        EXPECT_NEAR(onsets[i] - onsets[0], heartbeat[i], 0.03) << i;
}
