// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace thrumlet::testing {

// What a PulseAudio sink plays, recorded from its monitor as 8 kHz mono samples on a thread
// of its own.
class SoundRecording {
public:
    static constexpr int sampleRate = 8000;

    // Starts recording `source` (such as "test.monitor") on `server`; false when the server
    // refused.
    bool start(const QByteArray& server, const QString& source);
    ~SoundRecording();

    void stop();
    // Everything recorded so far.
    std::vector<std::int16_t> samples() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::int16_t> samples_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

// Where sounds begin, in seconds from the first sample: a window whose peak passes
// `threshold` after at least `gap` seconds below it.
std::vector<double> soundOnsets(const std::vector<std::int16_t>& samples, int sampleRate,
                                int threshold = 1000, double gap = 0.06);

// The loudest sample.
int peak(const std::vector<std::int16_t>& samples);

} // namespace thrumlet::testing
