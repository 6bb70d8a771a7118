// SPDX-License-Identifier: MIT
#include "core/push_queue.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace thrumlet::server;
using namespace std::chrono_literals;

namespace {

// Records which code's deliveries started, in order.
struct Started {
    std::vector<std::string> codes;
    PushQueue::Start of(const std::string& code) {
        // The code is copied into the function, but codes is reached through this, so the Started
        // object must stay in place while a start can still run.
        return [this, code] { codes.push_back(code); };
    }
};

} // namespace

TEST(PushQueue, ACodeFillsOnlyItsShareAndOthersStartAtOnce) {
    // Four slots in all, of which one code may hold two, with three more of its deliveries
    // waiting.
    PushQueue queue(PushQueueLimits{.inFlight = 4, .inFlightPerCode = 2, .waitingPerCode = 3});
    Started started;
    EXPECT_EQ(queue.admit("A", started.of("A")), PushQueue::Admission::started);
    EXPECT_EQ(queue.admit("A", started.of("A")), PushQueue::Admission::started);
    // Two slots are still free here; A waits because it has used up its own share.
    EXPECT_EQ(queue.admit("A", started.of("A")), PushQueue::Admission::waiting);
    // A's waiting delivery does not hold up B, which has its own share.
    EXPECT_EQ(queue.admit("B", started.of("B")), PushQueue::Admission::started);
    EXPECT_EQ(queue.admit("A", started.of("A")), PushQueue::Admission::waiting);
    EXPECT_EQ(queue.admit("A", started.of("A")), PushQueue::Admission::waiting);
    // A has two running and three waiting, so its sixth is turned away.
    EXPECT_EQ(queue.admit("A", started.of("A")), PushQueue::Admission::refused)
        << "A's waiting room is full";
    EXPECT_EQ(queue.admit("C", started.of("C")), PushQueue::Admission::started);
    EXPECT_EQ(started.codes, (std::vector<std::string>{"A", "A", "B", "C"}));
    EXPECT_EQ(queue.inFlight(), 4u);
    EXPECT_EQ(queue.waiting(), 3u);
}

TEST(PushQueue, FreedSlotsGoToTheCodesInTurn) {
    PushQueue queue(PushQueueLimits{.inFlight = 2, .inFlightPerCode = 2});
    Started started;
    // A takes both slots and then queues three more before B and C arrive, so plain arrival order
    // would start all of A's first.
    queue.admit("A", started.of("A"));
    queue.admit("A", started.of("A"));
    for (int i = 0; i < 3; ++i)
        queue.admit("A", started.of("A"));
    queue.admit("B", started.of("B"));
    queue.admit("C", started.of("C"));
    // Each end frees one slot, and the two go to B and C, although A's deliveries have waited
    // longer.
    queue.finished("A");
    queue.finished("A");
    EXPECT_EQ(started.codes, (std::vector<std::string>{"A", "A", "B", "C"}))
        << "B and C came before A's third";
    queue.finished("B");
    queue.finished("C");
    EXPECT_EQ(started.codes, (std::vector<std::string>{"A", "A", "B", "C", "A", "A"}));
    // Starts A's fifth and last delivery: five of A plus B and C make seven. Two are then still
    // running, which the next two ends clear.
    queue.finished("A");
    EXPECT_EQ(started.codes.size(), 7u);
    EXPECT_EQ(queue.waiting(), 0u);
    queue.finished("A");
    queue.finished("A");
    EXPECT_EQ(queue.inFlight(), 0u);
    queue.finished("A"); // an end too many changes nothing
    EXPECT_EQ(queue.inFlight(), 0u);
}

TEST(PushQueue, ADeliveryThatEndsAtOnceHandsItsSlotOn) {
    PushQueue queue(PushQueueLimits{.inFlight = 1, .inFlightPerCode = 1});
    std::vector<std::string> started;
    queue.admit("A", [&] { started.push_back("A"); });
    // B ends inside its own start function, so the queue is called again while it is still handing
    // out a slot. The single end of A must therefore start both B and C.
    queue.admit("B", [&] {
        started.push_back("B");
        queue.finished("B");
    });
    queue.admit("C", [&] { started.push_back("C"); });
    queue.finished("A");
    EXPECT_EQ(started, (std::vector<std::string>{"A", "B", "C"}));
    // C is the one still running.
    EXPECT_EQ(queue.inFlight(), 1u);
}

TEST(PushQueue, DroppingWhatWaitsLeavesTheRunningOnes) {
    PushQueue queue(PushQueueLimits{.inFlight = 1});
    Started started;
    queue.admit("A", started.of("A"));
    queue.admit("B", started.of("B"));
    queue.admit("A", started.of("A"));
    // A's first delivery holds the only slot, so B and A's second are the two dropped.
    EXPECT_EQ(queue.dropWaiting(), 2u);
    // The freed slot starts nothing, as nobody waits any more.
    queue.finished("A");
    EXPECT_EQ(started.codes, (std::vector<std::string>{"A"}));
    EXPECT_EQ(queue.inFlight(), 0u);
    // Dropping does not close the queue: a new delivery still starts.
    EXPECT_EQ(queue.admit("B", started.of("B")), PushQueue::Admission::started);
}

TEST(PushQueue, AFailedEndpointIsLeftAloneForTheBackOff) {
    PushQueue queue(PushQueueLimits{.backOff = 60s, .backedOffEndpoints = 2});
    // Times are passed in, so the test moves through the back-off without sleeping.
    const auto now = PushQueue::Clock::now();
    queue.failed("https://a.example/x", now);
    EXPECT_TRUE(queue.backedOff("https://a.example/x", now + 59s));
    EXPECT_FALSE(queue.backedOff("https://b.example/x", now));
    // The end is exclusive: still backed off after 59 seconds, free again at exactly 60.
    EXPECT_FALSE(queue.backedOff("https://a.example/x", now + 60s));
    // Recording a again, together with b, fills both places. Their back-off ends at 60 seconds, so
    // at 61 there is room for c, which then counts as backed off at 62.
    queue.failed("https://a.example/x", now);
    queue.failed("https://b.example/x", now);
    queue.failed("https://c.example/x", now + 1s); // the record is full: not kept
    EXPECT_FALSE(queue.backedOff("https://c.example/x", now + 2s));
    queue.failed("https://c.example/x", now + 61s); // expired ones make room
    EXPECT_TRUE(queue.backedOff("https://c.example/x", now + 62s));
}
