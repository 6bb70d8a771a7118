// SPDX-License-Identifier: MIT
#pragma once

namespace thrumlet {

// Checks the presence rules, the rate limiter, the pattern catalogue and rhythm codes and the
// four-finger double tap. Prints "selftest ok" and returns true when all hold; returns false
// at the first that does not, printing nothing.
bool selfTest();

} // namespace thrumlet
