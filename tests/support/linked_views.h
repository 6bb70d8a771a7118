// SPDX-License-Identifier: MIT
#pragma once

#include "views/quick_views.h"

#include <functional>

namespace thrumlet::testing {

// The views as the test program links them, in place of the module beside the real program.
inline std::function<const ViewsModule*(QString*)> linkedViews() {
    return [](QString*) { return &quickViewsModule(); };
}

} // namespace thrumlet::testing
