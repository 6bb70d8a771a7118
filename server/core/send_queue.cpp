// SPDX-License-Identifier: MIT
#include "core/send_queue.h"

namespace thrumlet::server {

// Frames sit in a vector read from head_, with a running byte total that push() raises and pop()
// lowers; front() and pop() need a queue that is not empty.
bool SendQueue::push(Frame frame) {
    const std::size_t size = frame.bytes ? frame.bytes->size() : 0;
    if (!empty() && size > budget_ - std::min(bytes_, budget_))
        return false;
    bytes_ += size;
    frames_.push_back(std::move(frame));
    return true;
}

void SendQueue::pop() {
    Frame taken = std::move(frames_[head_++]);
    bytes_ -= taken.bytes ? taken.bytes->size() : 0;
    if (empty()) {
        clear();
    } else if (head_ > frames_.size() / 2) {
        // Erasing only once more than half the entries are spent keeps the cost of moving the rest
        // low per frame.
        frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

void SendQueue::clear() {
    std::vector<Frame>().swap(frames_);
    head_ = 0;
    bytes_ = 0;
}

} // namespace thrumlet::server
