// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

namespace thrumlet {

// Diagnostics of this layer; the program writes them to standard output as plain lines.
Q_DECLARE_LOGGING_CATEGORY(shellLog)

} // namespace thrumlet
