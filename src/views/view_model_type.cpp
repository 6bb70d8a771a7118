// SPDX-License-Identifier: MIT
#include "views/view_model_type.h"

#include "views/view_host.h"

namespace thrumlet {

// Finds the engine's view host and hands QML its model, or null without a host.
ViewModel* ViewModelType::create(QQmlEngine* engine, QJSEngine*) {
    ViewHost* host = ViewHost::of(engine);
    return host ? &host->model() : nullptr;
}

} // namespace thrumlet
