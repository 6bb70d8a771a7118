// SPDX-License-Identifier: MIT
#pragma once

#include "shell/views.h"

#include <QString>

namespace thrumlet {

// Loads the views' module from its one place beside this program (its build directory, or the
// package's private library directory), never from a path that the environment or the working
// directory could name. Stays loaded once loaded. Nothing, with the reason in `problem`, when
// the module is missing or broken.
const ViewsModule* loadViewsModule(QString* problem);

} // namespace thrumlet
