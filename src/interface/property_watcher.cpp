// SPDX-License-Identifier: MIT
#include "interface/property_watcher.h"

#include <QMetaProperty>

namespace thrumlet {

PropertyWatcher::PropertyWatcher(QObject* source, const QStringList& names,
                                 std::function<void()> onChange, QObject* parent)
    : QObject(parent), onChange_(std::move(onChange)) {
    const QMetaObject* meta = source->metaObject();
    // Takes no arguments, so a notify signal can be connected to it whatever the signal carries.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("notified()"));
    for (const QString& name : names) {
        const int index = meta->indexOfProperty(name.toUtf8().constData());
        // Unknown names and properties without a notify signal are passed over silently. Two names
        // that share one signal call back twice each time.
        if (index >= 0 && meta->property(index).hasNotifySignal())
            connect(source, meta->property(index).notifySignal(), this, slot);
    }
}

void PropertyWatcher::notified() {
    if (onChange_)
        onChange_();
}

} // namespace thrumlet
