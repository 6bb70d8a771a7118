// SPDX-License-Identifier: MIT
#include "tray/dbus_menu.h"

#include <QTimer>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Serves a flat tray menu over D-Bus from a cached copy of the items that `source_` returns.
// `refresh` replaces the cache and raises `revision_` when something visible changed; layout,
// property and event calls then look ids up in that cache. Callbacks cannot be compared, so this
// test covers text and enabled state only.
bool sameItems(const TrayMenuItems& a, const TrayMenuItems& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TrayMenuItem& x, const TrayMenuItem& y) {
                          return x.text == y.text && x.enabled == y.enabled;
                      });
}

// An empty name list asks for all properties; names the item lacks are left out of the result.
QVariantMap only(const QVariantMap& properties, const QStringList& names) {
    if (names.isEmpty())
        return properties;
    QVariantMap chosen;
    for (const QString& name : names)
        if (properties.contains(name))
            chosen.insert(name, properties.value(name));
    return chosen;
}

} // namespace

DBusMenu::DBusMenu(std::function<TrayMenuItems()> items, QObject* parent)
    : QObject(parent), source_(std::move(items)), items_(source_()) {
    registerDBusMenuTypes();
}

bool DBusMenu::refresh() {
    TrayMenuItems fresh = source_();
    const bool changed = !sameItems(fresh, items_);
    // Stored even when nothing visible changed, so that clicks run the newest callbacks.
    items_ = std::move(fresh);
    if (changed)
        ++revision_;
    return changed;
}

void DBusMenu::update() {
    if (refresh())
        emit LayoutUpdated(revision_, 0);
}

// The id must have passed `known`: any nonzero id indexes the list directly, id 1 being
// `items_[0]`. A label such as "a_b" goes out as "a__b".
QVariantMap DBusMenu::propertiesOf(int id) const {
    if (id == 0)
        return {{u"children-display"_s, u"submenu"_s}};
    const TrayMenuItem& item = items_[id - 1];
    if (item.isSeparator())
        return {{u"type"_s, u"separator"_s}};
    // An underscore marks the access key in this protocol.
    QVariantMap properties{{u"label"_s, QString(item.text).replace(u'_', u"__"_s)}};
    // Sent only when false, as the protocol takes a missing value as enabled.
    if (!item.enabled)
        properties.insert(u"enabled"_s, false);
    return properties;
}

uint DBusMenu::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                         DBusMenuLayoutItem& layout) {
    // Only a request for the root renews the items. The returned revision already covers a change
    // found here, so no signal is sent.
    if (parentId == 0)
        refresh();
    layout = {};
    if (!known(parentId))
        return revision_;
    layout.id = parentId;
    layout.properties = only(propertiesOf(parentId), propertyNames);
    // Depth 0 asks for the root alone. Any other depth, including -1 for no limit, gives the same
    // result because items have no children.
    if (parentId == 0 && recursionDepth != 0)
        for (int id = 1; id <= items_.size(); ++id)
            layout.children.append({id, only(propertiesOf(id), propertyNames), {}});
    return revision_;
}

DBusMenuItemPropertiesList DBusMenu::GetGroupProperties(const QList<int>& ids,
                                                        const QStringList& propertyNames) {
    DBusMenuItemPropertiesList found;
    // No ids asks for every item.
    if (ids.isEmpty())
        for (int id = 0; id <= items_.size(); ++id)
            found.append({id, only(propertiesOf(id), propertyNames)});
    for (const int id : ids)
        if (known(id))
            found.append({id, only(propertiesOf(id), propertyNames)});
    return found;
}

QDBusVariant DBusMenu::GetProperty(int id, const QString& name) {
    if (!known(id))
        return QDBusVariant(QVariant());
    return QDBusVariant(propertiesOf(id).value(name));
}

void DBusMenu::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    // The root id 0 is known but cannot be clicked, hence the lower bound of 1.
    if (eventId != u"clicked"_s || id < 1 || id > items_.size())
        return;
    // Other event kinds were ignored above. The timer is tied to this object, so destroying the
    // menu first cancels the action.
    const TrayMenuItem item = items_[id - 1];
    // After the reply: the host waits for it, and Quit would leave it waiting.
    if (item.selectable() && item.triggered)
        QTimer::singleShot(0, this, item.triggered);
}

QList<int> DBusMenu::EventGroup(const QList<DBusMenuEvent>& events) {
    QList<int> idErrors;
    for (const DBusMenuEvent& event : events) {
        // Actions run later from the event loop, so none of them can change the list while this
        // loop still resolves ids.
        if (known(event.id))
            Event(event.id, event.eventId, event.data, event.timestamp);
        else
            idErrors.append(event.id);
    }
    return idErrors;
}

bool DBusMenu::AboutToShow(int id) {
    // True tells the host to fetch the layout again, so it is returned only when the root's items
    // changed.
    if (id != 0 || !refresh())
        return false;
    emit LayoutUpdated(revision_, 0);
    return true;
}

QList<int> DBusMenu::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    idErrors.clear();
    for (const int id : ids)
        if (!known(id))
            idErrors.append(id);
    // Only the root can need an update, so the answer is either its id or nothing.
    if (ids.contains(0) && AboutToShow(0))
        return {0};
    return {};
}

} // namespace thrumlet
