// SPDX-License-Identifier: MIT
#include "shell/freedesktop_notifications.h"

#include "shell/app_id.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

const QString service = u"org.freedesktop.Notifications"_s;
const QString path = u"/org/freedesktop/Notifications"_s;
const QString interface = u"org.freedesktop.Notifications"_s;

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    // The service announces clicks on other programs' notices here as well; actionInvoked() sorts
    // them out by id.
    bus_.connect(service, path, interface, u"ActionInvoked"_s, this,
                 SLOT(actionInvoked(uint, QString)));
}

void FreedesktopNotifications::show(const QString& key, const QString& summary,
                                    const QString& body) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, u"Notify"_s);
    // "default" is the click on the notice itself.
    const QStringList actions{u"default"_s, tr("Open Thrumlet")};
    const QVariantMap hints{{u"desktop-entry"_s, appId()}, {u"category"_s, u"im.received"_s}};
    // An unknown key gives id 0, which asks for a new notice. If the service answers 7, the next
    // call with that key sends 7 and replaces that notice instead of adding another. The final -1
    // leaves the time on screen to the service.
    call << u"Thrumlet"_s << ids_.value(key) << u"thrumlet"_s << summary << body << actions << hints
         << -1;
    // As a child of this object the watcher goes with it, so a late answer cannot reach a
    // destroyed `this`.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // Without a service, or with one that refuses, there is simply no notice.
                const QDBusPendingReply<uint> reply = *finished;
                // A failed call leaves the key's earlier id in place.
                if (reply.isValid())
                    ids_.insert(key, reply.value());
            });
}

void FreedesktopNotifications::actionInvoked(uint id, const QString& action) {
    // The ids are the map's values, not its keys, so this searches through them one by one.
    const bool ours = std::find(ids_.cbegin(), ids_.cend(), id) != ids_.cend();
    if (ours && action == u"default"_s && onActivated)
        onActivated();
}

} // namespace thrumlet
