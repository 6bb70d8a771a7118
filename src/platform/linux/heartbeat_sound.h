// SPDX-License-Identifier: MIT
#pragma once

#include "touch/haptics.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace thrumlet {

// A soft low thump, the sound stand-in for a tap on machines whose touchpad cannot tap.
// Plays through the desktop's sound server on a thread of its own; without a server it is
// silent.
class HeartbeatSound : public FallbackFeedback {
public:
    static constexpr int sampleRate = 44100;
    // A tap is three bursts 25 ms apart; they make one sound, not three.
    static constexpr std::chrono::milliseconds mergeWindow{100};

    HeartbeatSound();
    ~HeartbeatSound() override;
    HeartbeatSound(const HeartbeatSound&) = delete;
    HeartbeatSound& operator=(const HeartbeatSound&) = delete;

    // Returns at once.
    void perform() override;

private:
    void run();

    std::vector<std::int16_t> samples_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point lastAccepted_;
    std::thread player_;
};

// One thump as signed 16-bit mono samples.
std::vector<std::int16_t> heartbeatSamples(int sampleRate);

} // namespace thrumlet
