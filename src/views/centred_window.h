// SPDX-License-Identifier: MIT
#pragma once

#include <QWindow>

namespace thrumlet {

// Shows a window of its own (the welcome, an update notice) in the middle of its screen, in
// front and focused.
void showCentred(QWindow& window);

} // namespace thrumlet
