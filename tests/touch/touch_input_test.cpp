// SPDX-License-Identifier: MIT
#include "touch/touch_input.h"

#include <gtest/gtest.h>
#include <vector>

using namespace thrumlet;

// Checks how contacts are averaged and how two short four-finger taps turn into one piece of work
// given to a poster. The poster here is a lambda that keeps the work, so a test can look at it
// before running it.
TEST(ContactCentroid, AveragesWithinTheAcceptedRange) {
    const std::vector<TouchPoint> four{{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}, {0.7, 0.8}};
    const auto c = contactCentroid(four);
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->x, 0.4);
    EXPECT_DOUBLE_EQ(c->y, 0.5);
    EXPECT_FALSE(contactCentroid({}));
    // A lone point is its own centroid, so this pair tries the limits themselves: -0.1 and 1.1
    // pass, while -0.11 and 1.2 below do not.
    const std::vector<TouchPoint> edge{{-0.1, 1.1}};
    EXPECT_TRUE(contactCentroid(edge));
    for (TouchPoint outside : {TouchPoint{-0.11, 0.5}, TouchPoint{0.5, 1.2}}) {
        const std::vector<TouchPoint> one{outside};
        EXPECT_FALSE(contactCentroid(one));
    }
}

TEST(TouchInput, CountsFingersAndPostsTheDoubleTapToTheMainThread) {
    std::vector<std::function<void()>> posted;
    TouchInput input([&](std::function<void()> work) { posted.push_back(std::move(work)); });
    int taps = 0;
    input.setOnFourFingerDoubleTap([&] { ++taps; });

    const std::vector<TouchPoint> four(4, TouchPoint{0.5, 0.5});
    // Times are passed in, so no waiting is needed: contact from 10.0 to 10.05, then from 10.2 to
    // 10.25.
    const auto tap = [&](double start) {
        input.onContacts(4, four, start);
        EXPECT_EQ(input.fingers(), 4);
        input.onContacts(0, {}, start + 0.05);
    };
    tap(10.0);
    tap(10.2);
    EXPECT_EQ(input.fingers(), 0);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(taps, 0) << "the action runs only when the posted work runs";

    // the action is looked up when the posted work runs
    int replaced = 0;
    input.setOnFourFingerDoubleTap([&] { ++replaced; });
    posted.front()();
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(replaced, 1);
}

TEST(TouchInput, MoreFingersThanPositions) {
    TouchInput input([](std::function<void()>) {});
    const std::vector<TouchPoint> two(2, TouchPoint{0.5, 0.5});
    // The count comes from the first argument, not from the two positions.
    input.onContacts(5, two, 1.0);
    EXPECT_EQ(input.fingers(), 5);
}
