// SPDX-License-Identifier: MIT
#include "platform/linux/pulse_ready_stream.h"

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

namespace thrumlet {
namespace {

// The sink mixes a new sound within about this long; small enough not to be noticed, large
// enough for a busy machine's sink to keep up.
constexpr pa_usec_t bufferLatency = 20 * PA_USEC_PER_MSEC;

} // namespace

PulseReadyStream::PulseReadyStream(int sampleRate) : sampleRate_(sampleRate) {}

void PulseReadyStream::connected(pa_context* context) {
    disconnected();
    pa_sample_spec format{};
    format.format = PA_SAMPLE_S16LE;
    format.rate = static_cast<std::uint32_t>(sampleRate_);
    format.channels = 1;
    stream_ = pa_stream_new(context, "Heartbeat", &format, nullptr);
    if (!stream_)
        return;
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(bufferLatency, &format));
    buffer.prebuf = static_cast<std::uint32_t>(-1);
    buffer.minreq = static_cast<std::uint32_t>(-1);
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    // Adjusting the latency asks the sink itself to mix at this buffer's pace, not only the
    // stream to hold this little.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream_, nullptr, &buffer, flags, nullptr, nullptr) < 0)
        disconnected();
    corked_ = true;
}

void PulseReadyStream::disconnected() {
    if (!stream_)
        return;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    draining_ = false;
    writtenSinceDrain_ = false;
}

bool PulseReadyStream::play(const std::vector<std::int16_t>& samples) {
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY)
        return false;
    if (samples.empty())
        return true;
    if (pa_stream_write(stream_, samples.data(), samples.size() * sizeof(std::int16_t), nullptr, 0,
                        PA_SEEK_RELATIVE) < 0)
        return false;
    if (corked_) {
        pa_operation* uncork = pa_stream_cork(stream_, 0, nullptr, nullptr);
        if (uncork)
            pa_operation_unref(uncork);
        corked_ = false;
    }
    writtenSinceDrain_ = true;
    if (!draining_)
        drainOrCork();
    return true;
}

// Waits for what was written to play out; corks once nothing more came meanwhile.
void PulseReadyStream::drainOrCork() {
    if (writtenSinceDrain_) {
        writtenSinceDrain_ = false;
        pa_operation* drain = pa_stream_drain(stream_, &PulseReadyStream::drained, this);
        draining_ = drain != nullptr;
        if (drain)
            pa_operation_unref(drain);
        return;
    }
    draining_ = false;
    pa_operation* cork = pa_stream_cork(stream_, 1, nullptr, nullptr);
    if (cork)
        pa_operation_unref(cork);
    corked_ = true;
}

void PulseReadyStream::drained(pa_stream* stream, int, void* self) {
    auto* ready = static_cast<PulseReadyStream*>(self);
    // A drain of a stream since replaced tells nothing about the current one.
    if (ready->stream_ != stream)
        return;
    ready->drainOrCork();
}

} // namespace thrumlet
