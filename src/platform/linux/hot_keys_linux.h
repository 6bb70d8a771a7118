// SPDX-License-Identifier: MIT
#pragma once

#include "model/services.h"

#include <memory>

namespace thrumlet {

// X11 key grabs under an X session; the desktop portal's GlobalShortcuts under Wayland (or
// with no X display) where the portal offers it; otherwise no hot keys, said in one line.
std::unique_ptr<HotKeys> linuxHotKeys();

// Grabs on the X display named by $DISPLAY; nothing without a display.
std::unique_ptr<HotKeys> x11HotKeys();
// Nothing when the session bus has no portal with GlobalShortcuts.
std::unique_ptr<HotKeys> portalHotKeys();

} // namespace thrumlet
