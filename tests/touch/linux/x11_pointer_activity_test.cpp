// SPDX-License-Identifier: MIT
#include "platform/linux/x11_pointer_activity.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace thrumlet;

namespace {

bool servicesRequired() {
    // getenv returns null for an unset variable, and building a std::string from null is
    // undefined, hence the check before the comparison.
    const char* required = std::getenv("THRUMLET_TEST_SERVICES_REQUIRED");
    return required && std::string(required) == "1";
}

} // namespace

TEST(X11PointerActivity, SeesPointerMotionUnderX) {
    auto pointer = X11PointerActivity::open();
    if (!pointer) {
        // A missing display is a failure where the services are promised and a skip elsewhere.
        if (servicesRequired())
            FAIL() << "no X display";
        GTEST_SKIP() << "no X display";
    }
    // Two different targets ensure real motion even if the pointer already rests on one of them.
    ASSERT_EQ(std::system("xdotool mousemove 10 10 mousemove 200 150"), 0);
    // The motion arrives asynchronously; give the server a moment.
    std::optional<double> since;
    // Up to 50 tries 20 ms apart, about a second in all, ending as soon as recent motion is seen.
    for (int i = 0; i < 50; ++i) {
        since = pointer->secondsSincePointerMoved();
        if (since && *since < 0.5)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(since);
    EXPECT_LT(*since, 0.5);
}

TEST(X11PointerActivity, WithoutADisplayThereIsNoPointerTest) {
    // This lasts for the rest of the process, so a test that needs the real display has to run
    // earlier.
    setenv("DISPLAY", ":thrumlet-none", 1);
    EXPECT_EQ(X11PointerActivity::open(), nullptr);
}
