// SPDX-License-Identifier: MIT
#include "sound_recording.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <pulse/simple.h>

namespace thrumlet::testing {

// Records a PulseAudio source on a reader thread and finds the sounds in the samples. The thread
// owns the stream and appends each chunk to samples_ under the mutex, so a test can take a copy
// while recording goes on. Since stopping_ is never set back, an object is good for one recording.
bool SoundRecording::start(const QByteArray& server, const QString& source) {
    pa_sample_spec format{};
    format.format = PA_SAMPLE_S16LE;
    format.rate = sampleRate;
    format.channels = 1;
    // Small fragments, so that what was played is here soon after.
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    // In bytes: 8000 / 100 * 2 = 160, which is 80 samples or 10 ms.
    buffer.fragsize = sampleRate / 100 * 2;
    int error = 0;
    pa_simple* stream =
        pa_simple_new(server.constData(), "Thrumlet tests", PA_STREAM_RECORD,
                      source.toUtf8().constData(), "Recording", &format, nullptr, &buffer, &error);
    if (!stream)
        return false;
    reader_ = std::thread([this, stream] {
        std::vector<std::int16_t> chunk(sampleRate / 100);
        int readError = 0;
        while (!stopping_ &&
               pa_simple_read(stream, chunk.data(), chunk.size() * 2, &readError) == 0) {
            // Locked only after the blocking read, so samples() never waits for sound to arrive.
            std::lock_guard lock(mutex_);
            samples_.insert(samples_.end(), chunk.begin(), chunk.end());
        }
        pa_simple_free(stream);
    });
    return true;
}

SoundRecording::~SoundRecording() {
    stop();
}

void SoundRecording::stop() {
    stopping_ = true;
    // Not joinable when start failed or stop already ran, so the destructor can call stop
    // regardless.
    if (reader_.joinable())
        reader_.join();
}

std::vector<std::int16_t> SoundRecording::samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
}

std::vector<double> soundOnsets(const std::vector<std::int16_t>& samples, int sampleRate,
                                int threshold, double gap) {
    // 2 ms windows: fine enough for the timing, coarse enough to ignore single zero crossings.
    const std::size_t window = static_cast<std::size_t>(sampleRate) / 500;
    std::vector<double> onsets;
    double quietSince = 0;
    bool sounding = false;
    // 16 samples at 8 kHz; a shorter remainder at the end is ignored.
    for (std::size_t begin = 0; begin + window <= samples.size(); begin += window) {
        int loudest = 0;
        for (std::size_t i = begin; i < begin + window; ++i)
            loudest = std::max(loudest, std::abs(int(samples[i])));
        const double time = static_cast<double>(begin) / sampleRate;
        if (loudest >= threshold) {
            // With a gap of 0.06, sound that fades at 0.100 and returns at 0.140 is still the same
            // one, while a return at 0.170 counts as new. The first sound needs no quiet before
            // it.
            if (!sounding && (onsets.empty() || time - quietSince >= gap))
                onsets.push_back(time);
            sounding = true;
        } else if (sounding) {
            sounding = false;
            quietSince = time;
        }
    }
    return onsets;
}

int peak(const std::vector<std::int16_t>& samples) {
    // Stays 0 for an empty recording.
    int loudest = 0;
    for (const std::int16_t sample : samples)
        loudest = std::max(loudest, std::abs(int(sample)));
    return loudest;
}

} // namespace thrumlet::testing
