// SPDX-License-Identifier: MIT
#pragma once

namespace thrumlet {

// The app's own logging categories (thrumlet.*) become plain lines on standard output, where
// its diagnostics have always gone; Qt's own messages keep going where Qt sends them.
void installLogOutput();

} // namespace thrumlet
