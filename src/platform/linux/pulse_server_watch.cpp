// SPDX-License-Identifier: MIT
#include "platform/linux/pulse_server_watch.h"

#include <algorithm>
#include <pulse/context.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

namespace thrumlet {

// Keeps one PulseAudio connection going on the library's own thread and tells its owner and an
// optional client when it comes and goes. Each context state change goes through stateChanged:
// ready hands the context to the client and then reports available; failed or ended takes it back,
// reports unavailable and sets a timer that makes a new context. Everything but the atomic flag is
// guarded by the loop's lock, which PulseAudio holds during its callbacks. The first connect
// happens before the thread starts, so no callback can meet a half-built object.
PulseServerWatch::PulseServerWatch(std::function<void()> changed, std::chrono::milliseconds retry,
                                   PulseClient* client)
    : changed_(std::move(changed)), client_(client), retry_(retry), nextRetry_(retry),
      loop_(pa_threaded_mainloop_new()) {
    if (!loop_)
        return;
    pa_threaded_mainloop_lock(loop_);
    connect();
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_start(loop_);
}

PulseServerWatch::~PulseServerWatch() {
    if (!loop_)
        return;
    // Stopping joins the thread, so no callback runs from here on and the rest needs no lock. It
    // must be called without the lock.
    pa_threaded_mainloop_stop(loop_);
    // The client lets go first, while the context its objects were made on still exists.
    if (client_)
        client_->disconnected();
    if (retryEvent_)
        pa_threaded_mainloop_get_api(loop_)->time_free(retryEvent_);
    if (context_) {
        // Without this, the disconnect below would report a terminated context and set a new retry
        // timer.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(loop_);
}

// Runs with the loop's lock held (the constructor, or the loop's own thread).
void PulseServerWatch::connect() {
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Thrumlet");
    if (!context_)
        return;
    pa_context_set_state_callback(context_, &PulseServerWatch::stateChanged, this);
    // A failure may also arrive through the state callback; the pending-timer check in retryLater
    // keeps that to one retry.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        retryLater();
}

void PulseServerWatch::stateChanged(pa_context* context, void* watch) {
    auto* self = static_cast<PulseServerWatch*>(watch);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        self->nextRetry_ = self->retry_;
        // The client comes before the flag, so whoever reacts to the change finds it already set
        // up.
        if (self->client_)
            self->client_->connected(context);
        self->setAvailable(true);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        if (self->client_)
            self->client_->disconnected();
        self->setAvailable(false);
        self->retryLater();
        break;
    default:
        break;
    }
}

// A failed context cannot connect again; a fresh one is made once the delay is over.
void PulseServerWatch::retryLater() {
    if (retryEvent_)
        return;
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(nextRetry_.count()) * PA_USEC_PER_MSEC);
    // With a retry of 2 s the waits are 2, 4, 8, 16, 32 and then 64 s each time, until a ready
    // connection sets it back to 2 s.
    nextRetry_ = std::min(nextRetry_ * 2, retry_ * 32);
    retryEvent_ = pa_threaded_mainloop_get_api(loop_)->time_new(
        pa_threaded_mainloop_get_api(loop_), &when,
        [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* watch) {
            auto* self = static_cast<PulseServerWatch*>(watch);
            api->time_free(event);
            // Cleared before connect, or a failure in there would take this spent timer for a
            // pending one and never retry.
            self->retryEvent_ = nullptr;
            // The old context is released here, outside its own state callback.
            if (self->context_) {
                pa_context_set_state_callback(self->context_, nullptr, nullptr);
                pa_context_unref(self->context_);
                self->context_ = nullptr;
            }
            self->connect();
        },
        this);
}

void PulseServerWatch::withLock(const std::function<void()>& work) {
    if (!loop_)
        return;
    pa_threaded_mainloop_lock(loop_);
    work();
    pa_threaded_mainloop_unlock(loop_);
}

void PulseServerWatch::setAvailable(bool available) {
    // The exchange yields the old value, so repeated failures while already unavailable call
    // nothing.
    if (available_.exchange(available) != available && changed_)
        changed_();
}

} // namespace thrumlet
