// SPDX-License-Identifier: MIT
// The one symbol the views' module offers to the program that loads it.
#include "views/quick_views.h"

extern "C" Q_DECL_EXPORT const thrumlet::ViewsModule* thrumlet_views_module() {
    return &thrumlet::quickViewsModule();
}
