// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdlib>

namespace thrumlet::testing {

// How much longer than usual a test waits for what happens on its own time: a process, a bus
// service, a server. The sanitizer builds run several times slower, so they wait longer;
// THRUMLET_TEST_SLOWDOWN in the environment sets another factor (under valgrind, say).
// A wait ends as soon as its condition holds, so a generous bound costs a passing test nothing.
inline int slowdown() {
    static const int factor = [] {
        if (const char* text = std::getenv("THRUMLET_TEST_SLOWDOWN"); text && std::atoi(text) > 0)
            return std::atoi(text);
        return THRUMLET_TEST_SLOWDOWN;
    }();
    return factor;
}

inline int patient(int ms) {
    return ms * slowdown();
}

inline std::chrono::milliseconds patient(std::chrono::milliseconds wait) {
    return wait * slowdown();
}

} // namespace thrumlet::testing
