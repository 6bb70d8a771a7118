// SPDX-License-Identifier: MIT
#pragma once

#include "platform/linux/pulse_ready_stream.h"
#include "platform/linux/pulse_server_watch.h"
#include "touch/haptics.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace thrumlet {

// A soft low thump per beat through the desktop's sound server. Each request is rendered whole
// into a stream that is kept ready, so the beats keep their spacing to the sample and the first
// starts with the sink's next mix. Without a server it is silent and says so.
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
    void availabilityChanged();

    std::vector<std::int16_t> thump_;
    std::mutex mutex_;
    std::function<void()> changed_;
    // Before the watch, which uses it from its first moment to its last.
    PulseReadyStream stream_;
    PulseServerWatch watch_;
};

// One thump as signed 16-bit mono samples.
std::vector<std::int16_t> heartbeatSamples(int sampleRate);

// `thump` starting at each offset (seconds, rising), mixed where they overlap.
std::vector<std::int16_t> renderThumps(const std::vector<double>& offsets,
                                       const std::vector<std::int16_t>& thump, int sampleRate);

} // namespace thrumlet
