// SPDX-License-Identifier: MIT
#include "platform/linux/heartbeat_sound.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <pulse/simple.h>
#include <pulse/timeval.h>

namespace thrumlet {
namespace {

constexpr double duration = 0.12;
constexpr double attack = 0.006;
constexpr double decay = 0.03;
constexpr double peak = 0.35;
// The pitch falls like a drum skin's; laptop speakers still reproduce the lower end.
constexpr double startHz = 170;
constexpr double endHz = 85;
// A new stream may lose its first milliseconds while the server mixes it in; silence goes
// first so that no thump is clipped.
constexpr double leadIn = 0.05;
constexpr pa_usec_t bufferLatency = 100 * PA_USEC_PER_MSEC;

void play(std::vector<std::int16_t> samples) {
    samples.insert(samples.begin(), static_cast<std::size_t>(leadIn * HeartbeatSound::sampleRate),
                   0);
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_S16LE;
    sampleFormat.rate = HeartbeatSound::sampleRate;
    sampleFormat.channels = 1;
    // A short buffer: the server's default of two seconds lets a sink that has only this
    // stream to play mix it in two-second blocks, and so lets a recording of it lag as much.
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(bufferLatency, &sampleFormat));
    buffer.prebuf = static_cast<std::uint32_t>(-1);
    buffer.minreq = static_cast<std::uint32_t>(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Thrumlet", PA_STREAM_PLAYBACK, nullptr, "Heartbeat",
                                      &sampleFormat, nullptr, &buffer, &error);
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

std::vector<std::int16_t> renderThumps(const std::vector<double>& offsets,
                                       const std::vector<std::int16_t>& thump, int rate) {
    std::vector<std::size_t> starts;
    for (const double offset : offsets)
        starts.push_back(static_cast<std::size_t>(std::lround(std::max(0.0, offset) * rate)));
    if (starts.empty())
        return {};
    std::vector<int> mixed(*std::max_element(starts.begin(), starts.end()) + thump.size());
    for (const std::size_t start : starts)
        for (std::size_t i = 0; i < thump.size(); ++i)
            mixed[start + i] += thump[i];
    std::vector<std::int16_t> samples(mixed.size());
    std::transform(mixed.begin(), mixed.end(), samples.begin(), [](int value) {
        return static_cast<std::int16_t>(std::clamp<int>(value,
                                                         std::numeric_limits<std::int16_t>::min(),
                                                         std::numeric_limits<std::int16_t>::max()));
    });
    return samples;
}

HeartbeatSound::HeartbeatSound()
    : thump_(heartbeatSamples(sampleRate)), player_([this] { run(); }),
      watch_([this] { availabilityChanged(); }) {}

HeartbeatSound::~HeartbeatSound() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    player_.join();
}

void HeartbeatSound::playThumps(std::vector<double> offsets) {
    if (offsets.empty())
        return;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(offsets));
    }
    wake_.notify_all();
}

void HeartbeatSound::watchAvailability(std::function<void()> changed) {
    {
        std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
    }
    // The server may have answered before anyone listened.
    availabilityChanged();
}

void HeartbeatSound::availabilityChanged() {
    std::lock_guard lock(mutex_);
    if (changed_)
        changed_();
}

void HeartbeatSound::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
        if (stopping_)
            return;
        const std::vector<double> offsets = std::move(requests_.front());
        requests_.pop_front();
        lock.unlock();
        // Without a server the request is dropped rather than kept for a later one.
        if (watch_.available())
            play(renderThumps(offsets, thump_, sampleRate));
        lock.lock();
    }
}

} // namespace thrumlet
