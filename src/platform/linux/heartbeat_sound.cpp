// SPDX-License-Identifier: MIT
#include "platform/linux/heartbeat_sound.h"

#include <cmath>
#include <numbers>
#include <pulse/simple.h>

namespace thrumlet {
namespace {

constexpr double duration = 0.12;
constexpr double attack = 0.006;
constexpr double decay = 0.03;
constexpr double peak = 0.35;
// The pitch falls like a drum skin's; laptop speakers still reproduce the lower end.
constexpr double startHz = 170;
constexpr double endHz = 85;

void play(const std::vector<std::int16_t>& samples) {
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = HeartbeatSound::sampleRate;
    sampleFormat.channels = 1;
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Thrumlet", PA_STREAM_PLAYBACK, nullptr, "Heartbeat",
                                      &sampleFormat, nullptr, nullptr, &error);
    if (!stream)
        return;
    if (pa_simple_write(stream, samples.data(), samples.size() * sizeof(std::int16_t), &error) == 0)
        pa_simple_drain(stream, &error);
    pa_simple_free(stream);
}

} // namespace

std::vector<std::int16_t> heartbeatSamples(int rate) {
    const auto count = static_cast<std::size_t>(duration * rate);
    std::vector<std::int16_t> samples(count);
    double phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double hz = endHz + (startHz - endHz) * std::exp(-t / decay);
        phase += 2 * std::numbers::pi * hz / rate;
        const double rise = std::min(1.0, t / attack);
        // The decay is pulled down to reach silence exactly at the end, so nothing clicks.
        const double fall = std::exp(-t / decay) * (1 - t / duration);
        const double value = peak * rise * fall * std::sin(phase);
        samples[i] = static_cast<std::int16_t>(std::lround(value * 32767));
    }
    return samples;
}

HeartbeatSound::HeartbeatSound()
    : samples_(heartbeatSamples(sampleRate)), player_([this] { run(); }) {}

HeartbeatSound::~HeartbeatSound() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    player_.join();
}

void HeartbeatSound::perform() {
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (now - lastAccepted_ < mergeWindow)
            return;
        lastAccepted_ = now;
        requested_ = true;
    }
    wake_.notify_all();
}

void HeartbeatSound::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || requested_; });
        if (stopping_)
            return;
        requested_ = false;
        lock.unlock();
        play(samples_);
        lock.lock();
    }
}

} // namespace thrumlet
