// SPDX-License-Identifier: MIT
#pragma once

#include "model/view_model.h"

#include <QQmlEngine>

namespace thrumlet {

// The view model as the views see it: the singleton `ViewModel`, the model of the engine's
// view host.
struct ViewModelType {
    Q_GADGET
    QML_FOREIGN(thrumlet::ViewModel)
    QML_NAMED_ELEMENT(ViewModel)
    QML_SINGLETON

public:
    static ViewModel* create(QQmlEngine* engine, QJSEngine*);
};

} // namespace thrumlet
