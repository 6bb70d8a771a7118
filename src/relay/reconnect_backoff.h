// SPDX-License-Identifier: MIT
#pragma once
// Plain C++ without Qt: the server bench reconnects its clients by the same rule.
#include <algorithm>
#include <chrono>

namespace thrumlet {

// How long a client waits before it tries to reconnect. The wait doubles with every attempt
// that failed, from `first` up to half of `longest`, and each wait is stretched by a random
// share of up to as much again: clients that lost one server at the same moment come back
// spread over seconds instead of all in the same one, and keep spreading while it is down.
struct ReconnectBackoff {
    std::chrono::milliseconds first{3000};
    std::chrono::milliseconds longest{60000};

    // The wait after `failures` failed attempts in a row (0: the first retry); `unit` is a
    // random number from 0 up to 1.
    std::chrono::milliseconds delay(int failures, double unit) const {
        const auto ceiling = std::max(first, longest / 2);
        auto nominal = first;
        for (int i = 0; i < failures && nominal < ceiling; ++i)
            nominal *= 2;
        nominal = std::min(nominal, ceiling);
        const double stretch = 1.0 + std::clamp(unit, 0.0, 1.0);
        return std::chrono::milliseconds(
            static_cast<long long>(static_cast<double>(nominal.count()) * stretch));
    }
};

} // namespace thrumlet
