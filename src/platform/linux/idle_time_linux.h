// SPDX-License-Identifier: MIT
#pragma once

#include "model/services.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace thrumlet {

// Asks, in this order: GNOME's Mutter idle monitor, the session's org.freedesktop.ScreenSaver
// (KDE and others), the X server's MIT-SCREEN-SAVER extension. The first that answers is kept.
// While none answers (an autostart may come before the desktop's services), they are asked
// again, at most once per `retry`; the idle time is unknown meanwhile. Mutter (a user-active
// watch) and the X server (an alarm on its idle-time counter) also report the next input.
std::unique_ptr<IdleTime> linuxIdleTime(std::chrono::milliseconds retry = std::chrono::seconds(10));

// Makes one source; null when it cannot exist here (no X display, for one).
using IdleTimeSource = std::function<std::unique_ptr<IdleTime>()>;
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
// The rule above over any sources; an empty clock is the steady clock.
std::unique_ptr<IdleTime> firstAnsweringIdleTime(std::vector<IdleTimeSource> sources,
                                                 std::chrono::milliseconds retry,
                                                 SteadyClock clock = {});

// Single sources.
std::unique_ptr<IdleTime> mutterIdleTime();
std::unique_ptr<IdleTime> screenSaverIdleTime();
// Nothing when there is no X display or it lacks the extension.
std::unique_ptr<IdleTime> x11IdleTime();

} // namespace thrumlet
