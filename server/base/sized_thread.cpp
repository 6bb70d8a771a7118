// SPDX-License-Identifier: MIT
#include "base/sized_thread.h"

#include <memory>
#include <system_error>

namespace thrumlet::server {
namespace {

// Runs a function on a pthread with a chosen stack size. The constructor puts the function on the
// heap and runBody takes it over, freeing it once it returns. started_ says whether a join is
// still due; moving passes that duty on, and the destructor waits for the thread.
void* runBody(void* argument) {
    const std::unique_ptr<std::function<void()>> body(
        static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}

} // namespace

SizedThread::SizedThread(std::function<void()> body, std::size_t stackBytes) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, stackBytes);
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    if (error == 0)
        error = pthread_create(&thread_, &attributes, runBody, owned.get());
    pthread_attr_destroy(&attributes);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "starting a server thread");
    // From here runBody owns the function; keeping it would free it twice.
    owned.release();
    started_ = true;
}

SizedThread::SizedThread(SizedThread&& other) noexcept
    : thread_(other.thread_), started_(other.started_) {
    other.started_ = false;
}

SizedThread::~SizedThread() {
    join();
}

void SizedThread::join() {
    if (!started_)
        return;
    pthread_join(thread_, nullptr);
    started_ = false;
}

} // namespace thrumlet::server
