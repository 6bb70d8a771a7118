// SPDX-License-Identifier: MIT
#pragma once

#include "platform/linux/pulse_server_watch.h"

#include <cstdint>
#include <vector>

struct pa_stream;

namespace thrumlet {

// A mono playback stream opened as soon as the sound server is there and kept, corked, between
// sounds: a sound then starts with the sink's next mix, with nothing to set up and no lead-in
// lost. The buffer is small so that the sink mixes soon; a sound is written whole, so it never
// runs dry. Corked again once a sound has played, so an idle sink may still suspend.
class PulseReadyStream : public PulseClient {
public:
    explicit PulseReadyStream(int sampleRate);

    // With the server's lock held (PulseServerWatch::withLock). False when there is no stream.
    bool play(const std::vector<std::int16_t>& samples);

    void connected(pa_context* context) override;
    void disconnected() override;

private:
    static void drained(pa_stream* stream, int success, void* self);
    void drainOrCork();

    int sampleRate_;
    pa_stream* stream_ = nullptr;
    bool corked_ = true;
    bool draining_ = false;
    // Samples written since the pending drain was asked for.
    bool writtenSinceDrain_ = false;
};

} // namespace thrumlet
