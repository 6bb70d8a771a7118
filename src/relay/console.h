// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace thrumlet {

// Diagnostics and tool output: one UTF-8 line on standard output.
void printLine(const QString& line);

} // namespace thrumlet
