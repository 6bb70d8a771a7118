// SPDX-License-Identifier: MIT
#pragma once

#include "model/services.h"

#include <memory>

namespace thrumlet {

// Asks, in this order: GNOME's Mutter idle monitor, the session's org.freedesktop.ScreenSaver
// (KDE and others), the X server's MIT-SCREEN-SAVER extension. The first that answers at
// start-up is kept; when none does the idle time is unknown.
std::unique_ptr<IdleTime> linuxIdleTime();

// Single sources, for tests and for the pointer stand-in of the haptics.
std::unique_ptr<IdleTime> mutterIdleTime();
std::unique_ptr<IdleTime> screenSaverIdleTime();
// Nothing when there is no X display or it lacks the extension.
std::unique_ptr<IdleTime> x11IdleTime();

} // namespace thrumlet
