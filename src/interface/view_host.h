// SPDX-License-Identifier: MIT
#pragma once

#include "interface/desktop_actions.h"
#include "interface/look.h"
#include "interface/view_rules.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <memory>

namespace thrumlet {

// One QML engine with what every view reads: the model as `m`, and `look`, `rules` and
// `desktop`. The model is any object with the model's published properties and operations.
class ViewHost {
public:
    explicit ViewHost(QObject* model, bool dark = Look::desktopIsDark());

    QQmlEngine& engine() { return engine_; }
    Look& look() { return look_; }
    DesktopActions& actions() { return actions_; }

    // A view by its file name ("MenuView"); nothing when it does not load.
    std::unique_ptr<QQuickItem> create(const QString& view);
    static QUrl viewUrl(const QString& view);
    // Why the last view did not load.
    const QString& lastError() const { return lastError_; }

private:
    Look look_;
    ViewRules rules_;
    DesktopActions actions_;
    QQmlEngine engine_;
    QString lastError_;
};

} // namespace thrumlet
