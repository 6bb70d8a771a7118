// SPDX-License-Identifier: MIT
#include "core/send_queue.h"

#include <gtest/gtest.h>

using namespace thrumlet::server;

namespace {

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
