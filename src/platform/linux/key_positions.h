// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

namespace thrumlet {

// The character printed on the key at a macOS virtual key code of the ANSI layout, for the
// letter and digit keys ('t' for 17, '5' for 23); nothing for other keys. X11 key syms and
// shortcut triggers of these keys are spelled with the same character.
std::optional<char> ansiKeyCharacter(int macKeyCode);

} // namespace thrumlet
