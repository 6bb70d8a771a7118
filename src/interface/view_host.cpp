// SPDX-License-Identifier: MIT
#include "interface/view_host.h"

#include "interface/soft_shadow.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>

namespace thrumlet {

using namespace Qt::StringLiterals;

ViewHost::ViewHost(QObject* model, bool dark) : look_(dark) {
    // One renderer for the desktop, Xvfb and offscreen pictures; it has to be chosen before
    // the first Qt Quick item exists.
    static const bool softwareChosen = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(softwareChosen);
    // A function-local static, so the type is registered once per process however many hosts are
    // made.
    static const int registered = qmlRegisterType<SoftShadow>("Thrumlet", 1, 0, "SoftShadow");
    Q_UNUSED(registered);
    // The engine does not own these objects. look_, rules_ and actions_ are declared before
    // engine_ and so destroyed after it; the caller has to keep model alive as long as the host.
    QQmlContext* context = engine_.rootContext();
    context->setContextProperty(u"m"_s, model);
    context->setContextProperty(u"look"_s, &look_);
    context->setContextProperty(u"rules"_s, &rules_);
    context->setContextProperty(u"desktop"_s, &actions_);
}

// "MenuView" becomes qrc:/thrumlet/MenuView.qml.
QUrl ViewHost::viewUrl(const QString& view) {
    return QUrl(u"qrc:/thrumlet/"_s + view + u".qml"_s);
}

std::unique_ptr<QQuickItem> ViewHost::create(const QString& view) {
    QQmlComponent component(&engine_, viewUrl(view));
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        lastError_ = component.errorString();
        return nullptr;
    }
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item)
        return nullptr;
    // Ownership moves to the item pointer. Without the release, both pointers would delete the
    // same object.
    object.release();
    return std::unique_ptr<QQuickItem>(item);
}

} // namespace thrumlet
