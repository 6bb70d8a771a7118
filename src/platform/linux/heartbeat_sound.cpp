// SPDX-License-Identifier: MIT
#include "platform/linux/heartbeat_sound.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace thrumlet {
namespace {

// Synthesises one drum-like thump and plays rows of it through a sound server stream. The thump is
// rendered once, in the constructor; each request mixes copies of it at the given offsets and
// hands the whole result to the stream under the watch's lock. Changes in the server's
// availability reach the listener through availabilityChanged, which shares mutex_ with
// watchAvailability.
constexpr double duration = 0.12;
constexpr double attack = 0.006;
constexpr double decay = 0.03;
constexpr double peak = 0.35;
// The pitch falls like a drum skin's; laptop speakers still reproduce the lower end.
constexpr double startHz = 170;
constexpr double endHz = 85;

} // namespace

std::vector<std::int16_t> heartbeatSamples(int rate) {
    // 0.12 seconds at 44100 Hz make 5292 samples.
    const auto count = static_cast<std::size_t>(duration * rate);
    std::vector<std::int16_t> samples(count);
    double phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Starts at 170 Hz and nears 85: after 0.03 seconds it is 85 + 85 / e, about 116 Hz.
        const double hz = endHz + (startHz - endHz) * std::exp(-t / decay);
        // The phase is summed sample by sample because the pitch keeps changing; sin(2 * pi * hz *
        // t) with a falling hz would sound at the wrong pitch.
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
    // Reaches from zero to the end of the latest thump: a last start at 0.5 seconds is sample
    // 22050, plus 5292 gives 27342. The int sums leave room for overlaps beyond 16 bits.
    std::vector<int> mixed(*std::max_element(starts.begin(), starts.end()) + thump.size());
    for (const std::size_t start : starts)
        for (std::size_t i = 0; i < thump.size(); ++i)
            mixed[start + i] += thump[i];
    std::vector<std::int16_t> samples(mixed.size());
    std::transform(mixed.begin(), mixed.end(), samples.begin(), [](int value) {
        // A sum that is too loud flattens at the limit instead of wrapping to the opposite sign.
        return static_cast<std::int16_t>(std::clamp<int>(value,
                                                         std::numeric_limits<std::int16_t>::min(),
                                                         std::numeric_limits<std::int16_t>::max()));
    });
    return samples;
}

HeartbeatSound::HeartbeatSound()
    : thump_(heartbeatSamples(sampleRate)), stream_(sampleRate),
      watch_([this] { availabilityChanged(); }, std::chrono::seconds(2), &stream_) {}

HeartbeatSound::~HeartbeatSound() = default;

void HeartbeatSound::playThumps(std::vector<double> offsets) {
    if (offsets.empty())
        return;
    // Without a server the request is dropped rather than kept for a later one.
    const std::vector<std::int16_t> samples = renderThumps(offsets, thump_, sampleRate);
    // The samples are rendered by now, so the lock is held only for the play call.
    watch_.withLock([&] { stream_.play(samples); });
}

void HeartbeatSound::watchAvailability(std::function<void()> changed) {
    {
        // The lock must end with this block, since availabilityChanged takes the same
        // non-recursive mutex.
        std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
    }
    // The server may have answered before anyone listened.
    availabilityChanged();
}

void HeartbeatSound::availabilityChanged() {
    // The callback runs with mutex_ held, so it must not call watchAvailability, which locks it
    // again.
    std::lock_guard lock(mutex_);
    if (changed_)
        changed_();
}

} // namespace thrumlet
