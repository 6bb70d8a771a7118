// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace thrumlet {

// Draws the menu window with the sample people and their presence at two pixels per point
// into a PNG file at path. Reads and writes no settings: the PNG is all it leaves behind.
// Every failure is silent and leaves no new file; true when written.
bool renderSnapshot(const QString& path, bool dark);

} // namespace thrumlet
