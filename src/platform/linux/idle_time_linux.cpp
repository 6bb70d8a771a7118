// SPDX-License-Identifier: MIT
#include "platform/linux/idle_time_linux.h"

namespace thrumlet {

namespace {

class UnknownIdleTime final : public IdleTime {
public:
    std::optional<double> secondsSinceLastInput() override { return std::nullopt; }
};

} // namespace

std::unique_ptr<IdleTime> linuxIdleTime() {
    for (auto source : {mutterIdleTime, screenSaverIdleTime}) {
        std::unique_ptr<IdleTime> idle = source();
        if (idle->secondsSinceLastInput())
            return idle;
    }
    if (std::unique_ptr<IdleTime> idle = x11IdleTime(); idle && idle->secondsSinceLastInput())
        return idle;
    return std::make_unique<UnknownIdleTime>();
}

} // namespace thrumlet
