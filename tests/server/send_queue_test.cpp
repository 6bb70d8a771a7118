// SPDX-License-Identifier: MIT
#include "core/send_queue.h"

#include <gtest/gtest.h>

using namespace thrumlet::server;

namespace {

// Checks the queue of outgoing frames, which is bounded by total bytes and not by number of
// frames. This helper makes a text frame of an exact size; the tests use sizes to fill the budget
// to the byte and, in the last one, to tell frames apart.
Frame frameOf(std::size_t bytes) {
    return Frame{std::make_shared<const std::string>(bytes, 'x'), false};
}

} // namespace

TEST(SendQueue, RefusesFramesPastItsByteBudget) {
    SendQueue queue(100);
    EXPECT_TRUE(queue.push(frameOf(60)));
    EXPECT_TRUE(queue.push(frameOf(40)));
    EXPECT_FALSE(queue.push(frameOf(1)));
    EXPECT_EQ(queue.bytes(), 100u);
    queue.pop();
    EXPECT_EQ(queue.bytes(), 40u);
    // 40 bytes still wait, so 61 more would make 101 and are refused, while 60 fill the budget of
    // 100 exactly.
    EXPECT_FALSE(queue.push(frameOf(61)));
    EXPECT_TRUE(queue.push(frameOf(60)));
}

TEST(SendQueue, OneLargeFrameFitsAnEmptyQueueAndClearingEmptiesTheBudget) {
    SendQueue queue(100);
    EXPECT_TRUE(queue.push(frameOf(500)));
    EXPECT_FALSE(queue.push(frameOf(1)));
    queue.pop();
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(queue.push(frameOf(30)));
    EXPECT_TRUE(queue.push(frameOf(30)));
    EXPECT_TRUE(queue.push(frameOf(30)));
    queue.clear();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.bytes(), 0u);
    EXPECT_TRUE(queue.push(frameOf(100)));
}

TEST(SendQueue, FramesLeaveInTheOrderTheyCameWhileItFillsAndDrains) {
    // Frame n is n bytes long, so its size shows its place in the order. All frames together stay
    // far below this budget, so no push is refused.
    SendQueue queue(1'000'000);
    std::size_t nextIn = 1, nextOut = 1;
    // Uneven fills and drains, so the taken frames are cleared out at many points.
    for (std::size_t round = 0; round < 50; ++round) {
        for (std::size_t i = 0; i < round % 7 + 1; ++i)
            ASSERT_TRUE(queue.push(frameOf(nextIn++)));
        for (std::size_t i = 0; i < round % 5 + 1 && !queue.empty(); ++i) {
            ASSERT_EQ(queue.front().bytes->size(), nextOut++);
            queue.pop();
        }
        std::size_t waiting = 0;
        for (std::size_t size = nextOut; size < nextIn; ++size)
            waiting += size;
        ASSERT_EQ(queue.bytes(), waiting);
    }
}
