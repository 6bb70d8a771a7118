// SPDX-License-Identifier: MIT
#pragma once

#include "model/view_model.h"
#include "shell/look_colours.h"
#include "views/desktop_actions.h"
#include "views/look.h"
#include "views/people_model.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <memory>

namespace thrumlet {

// What the views reach through the module's singletons (the view model, its people as a list
// model, the look and the desktop actions) and the QML engine that runs them. The engine
// is made for the first view and may be released while no view exists: it is most of the
// memory of the views.
class ViewHost {
public:
    explicit ViewHost(ViewModel& model, bool dark = look::desktopIsDark());
    ~ViewHost();

    // The host whose engine this is; nothing for an engine made elsewhere.
    static ViewHost* of(QQmlEngine* engine);

    // Made on first use.
    QQmlEngine& engine();
    bool hasEngine() const { return engine_ != nullptr; }
    // Only once every view of the engine is gone.
    void releaseEngine();
    ViewModel& model() { return model_; }
    Look& look() { return look_; }
    DesktopActions& actions() { return actions_; }
    PeopleModel& people() { return people_; }

    // A view by its file name ("MenuView"); nothing when it does not load.
    std::unique_ptr<QQuickItem> create(const QString& view);
    static QUrl viewUrl(const QString& view);
    // Why the last view did not load.
    const QString& lastError() const { return lastError_; }

private:
    ViewModel& model_;
    Look look_;
    DesktopActions actions_;
    PeopleModel people_;
    // Last, so that it goes first and no binding outlives what it reads.
    std::unique_ptr<QQmlEngine> engine_;
    QString lastError_;
};

} // namespace thrumlet
