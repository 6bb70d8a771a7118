// SPDX-License-Identifier: MIT
#include "views/view_host.h"

#include <QQmlComponent>
#include <QQuickWindow>

// Generated with the QML module: registers its C++ types.
void qml_register_types_Thrumlet();

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

constexpr char hostProperty[] = "thrumletViewHost";

} // namespace

ViewHost::ViewHost(ViewModel& model, bool dark)
    : model_(model), look_(dark), actions_(nullptr), people_(model) {
    // One renderer for the desktop, Xvfb and offscreen pictures; it has to be chosen before
    // the first Qt Quick item exists.
    static const bool softwareChosen = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(softwareChosen);
    // The module's registration sits in a static library: naming it keeps it linked.
    volatile auto registration = &qml_register_types_Thrumlet;
    Q_UNUSED(registration);
    // The singletons the engine hands out are ours, not the engine's to delete.
    for (QObject* object : std::initializer_list<QObject*>{&model_, &look_, &actions_, &people_})
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
}

ViewHost::~ViewHost() {
    releaseEngine();
}

QQmlEngine& ViewHost::engine() {
    if (!engine_) {
        engine_ = std::make_unique<QQmlEngine>();
        engine_->addImportPath(u"qrc:/qt/qml"_s);
        engine_->setProperty(hostProperty, QVariant::fromValue(static_cast<void*>(this)));
    }
    return *engine_;
}

void ViewHost::releaseEngine() {
    if (!engine_)
        return;
    engine_->setProperty(hostProperty, QVariant());
    engine_.reset();
}

ViewHost* ViewHost::of(QQmlEngine* engine) {
    return engine ? static_cast<ViewHost*>(engine->property(hostProperty).value<void*>()) : nullptr;
}

QUrl ViewHost::viewUrl(const QString& view) {
    return QUrl(u"qrc:/qt/qml/Thrumlet/"_s + view + u".qml"_s);
}

std::unique_ptr<QQuickItem> ViewHost::create(const QString& view) {
    QQmlComponent component(&engine(), viewUrl(view));
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        lastError_ = component.errorString();
        return nullptr;
    }
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item)
        return nullptr;
    object.release();
    return std::unique_ptr<QQuickItem>(item);
}

} // namespace thrumlet
