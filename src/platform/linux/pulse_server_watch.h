// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

struct pa_context;
struct pa_threaded_mainloop;
struct pa_time_event;

namespace thrumlet {

// What uses the watch's connection, on PulseAudio's thread with its lock held.
class PulseClient {
public:
    virtual ~PulseClient() = default;
    // The connection is ready.
    virtual void connected(pa_context* context) = 0;
    // The connection is gone (also when the watch ends); what was made on it must go too.
    virtual void disconnected() = 0;
};

// Whether the desktop's PulseAudio (or PipeWire's PulseAudio service) is there: a connection
// of its own, on PulseAudio's own thread, that notices the server going away and comes back
// to it. Never starts a server. While there is none it tries again after `retry`, then after
// twice as long each time, up to 32 times `retry`, so a machine without sound is not woken
// every few seconds.
class PulseServerWatch {
public:
    // `changed` runs on PulseAudio's thread after `available` has changed. `client`, when
    // given, shares the connection and outlives the watch.
    explicit PulseServerWatch(std::function<void()> changed,
                              std::chrono::milliseconds retry = std::chrono::seconds(2),
                              PulseClient* client = nullptr);
    ~PulseServerWatch();
    PulseServerWatch(const PulseServerWatch&) = delete;
    PulseServerWatch& operator=(const PulseServerWatch&) = delete;

    // False until the first connection is made. Any thread.
    bool available() const { return available_.load(); }
    // Runs `work` with PulseAudio's lock held, so that it may use the client. Any thread but
    // PulseAudio's own.
    void withLock(const std::function<void()>& work);

private:
    static void stateChanged(pa_context* context, void* watch);
    void connect();
    void retryLater();
    void setAvailable(bool available);

    std::function<void()> changed_;
    PulseClient* client_;
    std::chrono::milliseconds retry_;
    std::chrono::milliseconds nextRetry_;
    std::atomic<bool> available_{false};
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_time_event* retryEvent_ = nullptr;
};

} // namespace thrumlet
