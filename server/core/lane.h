// SPDX-License-Identifier: MIT
#pragma once
// One I/O thread as the channels see it: work posted to a lane runs on that thread, in the
// order it was posted, after whatever was posted to it before.
#include <functional>

namespace thrumlet::server {

class Lane {
public:
    virtual ~Lane() = default;
    virtual void post(std::function<void()> work) = 0;
};

} // namespace thrumlet::server
