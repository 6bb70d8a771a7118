// SPDX-License-Identifier: MIT
#include "platform/linux/heartbeat_sound.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace thrumlet;

TEST(HeartbeatSound, IsShortSoftAndEndsInSilence) {
    const std::vector<std::int16_t> samples = heartbeatSamples(HeartbeatSound::sampleRate);
    ASSERT_FALSE(samples.empty());
    const double seconds = static_cast<double>(samples.size()) / HeartbeatSound::sampleRate;
    EXPECT_GT(seconds, 0.05);
    EXPECT_LT(seconds, 0.2);
    // Samples are widened to int before abs, since -32768 has no positive counterpart in 16 bits.
    // The peak must lie between 3276 and 16383.
    int peak = 0;
    for (std::int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 32767 / 10) << "audible";
    EXPECT_LT(peak, 32767 / 2) << "soft";
    // No step at either end, which would click.
    EXPECT_LT(std::abs(int(samples.front())), 200);
    EXPECT_LT(std::abs(int(samples.back())), 200);
}

TEST(HeartbeatSound, WithoutASoundServerItIsSilentAndNeverBlocks) {
    setenv("PULSE_SERVER", "unix:/nonexistent/thrumlet-test", 1);
    // Taken before the sound is built and compared after it is destroyed, so the 2 s cover
    // connecting, all 50 requests and shutting down.
    const auto begin = std::chrono::steady_clock::now();
    {
        HeartbeatSound sound;
        for (int i = 0; i < 50; ++i)
            sound.perform();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
}
