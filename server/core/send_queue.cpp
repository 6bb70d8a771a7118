// SPDX-License-Identifier: MIT
#include "core/send_queue.h"

namespace thrumlet::server {

bool SendQueue::push(Frame frame) {
    const std::size_t size = frame.bytes ? frame.bytes->size() : 0;
    if (!frames_.empty() && size > budget_ - std::min(bytes_, budget_))
        return false;
    bytes_ += size;
    frames_.push_back(std::move(frame));
    return true;
}

void SendQueue::pop() {
    bytes_ -= frames_.front().bytes ? frames_.front().bytes->size() : 0;
    frames_.pop_front();
}

void SendQueue::clear() {
    frames_.clear();
    bytes_ = 0;
}

} // namespace thrumlet::server
