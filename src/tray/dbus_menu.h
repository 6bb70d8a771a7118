// SPDX-License-Identifier: MIT
#pragma once

#include "tray/dbus_menu_types.h"
#include "tray/tray_menu.h"

#include <QDBusVariant>
#include <QObject>
#include <functional>

namespace thrumlet {

// The tray menu published over com.canonical.dbusmenu, for the StatusNotifierItem hosts that
// draw menus themselves: a flat list, asked for afresh before the host shows it. Item n of the
// list has id n + 1; the root has id 0.
class DBusMenu : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version CONSTANT)
    Q_PROPERTY(QString TextDirection READ textDirection CONSTANT)
    Q_PROPERTY(QString Status READ status CONSTANT)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath CONSTANT)

public:
    explicit DBusMenu(std::function<TrayMenuItems()> items, QObject* parent = nullptr);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    // Asks for the items again and tells hosts that keep the layout when it changed.
    void update();

public slots:
    Q_SCRIPTABLE uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                thrumlet::DBusMenuLayoutItem& layout);
    Q_SCRIPTABLE thrumlet::DBusMenuItemPropertiesList
    GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    Q_SCRIPTABLE QDBusVariant GetProperty(int id, const QString& name);
    Q_SCRIPTABLE void Event(int id, const QString& eventId, const QDBusVariant& data,
                            uint timestamp);
    // Several events at once, as xfce4-panel and other libdbusmenu hosts send clicks; the ids
    // of no item come back. The list is spelt out: the bus finds argument types by name.
    Q_SCRIPTABLE QList<int> EventGroup(const QList<thrumlet::DBusMenuEvent>& events);
    Q_SCRIPTABLE bool AboutToShow(int id);
    Q_SCRIPTABLE QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    // Spelt out: QtDBus knows the lists by these names only, and skips a signal it cannot name.
    Q_SCRIPTABLE void ItemsPropertiesUpdated(const QList<thrumlet::DBusMenuItemProperties>& updated,
                                             const QList<thrumlet::DBusMenuItemKeys>& removed);
    Q_SCRIPTABLE void LayoutUpdated(uint revision, int parent);
    Q_SCRIPTABLE void ItemActivationRequested(int id, uint timestamp);

private:
    // Asks for the items again; true when they differ from the last ones.
    bool refresh();
    bool known(int id) const { return id >= 0 && id <= items_.size(); }
    QVariantMap propertiesOf(int id) const;

    std::function<TrayMenuItems()> source_;
    TrayMenuItems items_;
    uint revision_ = 1;
};

} // namespace thrumlet
