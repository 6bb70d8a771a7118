// SPDX-License-Identifier: MIT
#pragma once
// The frames waiting to be written to one websocket, bounded in bytes: a client that reads
// slower than its channels talk is dropped instead of buffered without end.
#include "core/subscriber.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace thrumlet::server {

class SendQueue {
public:
    static constexpr std::size_t defaultBudgetBytes = 512 * 1024;

    explicit SendQueue(std::size_t budgetBytes = defaultBudgetBytes) : budget_(budgetBytes) {}

    // False, and nothing queued, when the frame would take the queue past its budget. A
    // single frame larger than the budget still goes into an empty queue.
    bool push(Frame frame);
    bool empty() const { return head_ == frames_.size(); }
    const Frame& front() const { return frames_[head_]; }
    void pop();
    void clear();
    std::size_t bytes() const { return bytes_; }

private:
    std::size_t budget_;
    std::size_t bytes_ = 0;
    // Not a deque: that allocates over half a KiB while empty, and most queues are empty
    // most of the time. Taken frames before head_ are cleared out now and then.
    std::vector<Frame> frames_;
    std::size_t head_ = 0;
};

} // namespace thrumlet::server
