// SPDX-License-Identifier: MIT
#pragma once

#include "platform/linux/pulse_server_watch.h"
#include "touch/haptics.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace thrumlet {

// A soft low thump per beat through the desktop's sound server, on a thread of its own. Each
// request is rendered into one stream, so the beats keep their spacing to the sample whatever
// the server's latency. Without a server it is silent and says so.
class HeartbeatSound : public SoundFeedback {
public:
    static constexpr int sampleRate = 44100;

    HeartbeatSound();
    ~HeartbeatSound() override;
    HeartbeatSound(const HeartbeatSound&) = delete;
    HeartbeatSound& operator=(const HeartbeatSound&) = delete;

    void playThumps(std::vector<double> offsets) override;
    bool available() const override { return watch_.available(); }
    void watchAvailability(std::function<void()> changed) override;

private:
    void run();
    void availabilityChanged();

    std::vector<std::int16_t> thump_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::vector<double>> requests_;
    bool stopping_ = false;
    std::function<void()> changed_;
    std::thread player_;
    PulseServerWatch watch_;
};

// One thump as signed 16-bit mono samples.
std::vector<std::int16_t> heartbeatSamples(int sampleRate);

// `thump` starting at each offset (seconds, rising), mixed where they overlap.
std::vector<std::int16_t> renderThumps(const std::vector<double>& offsets,
                                       const std::vector<std::int16_t>& thump, int sampleRate);

} // namespace thrumlet
