// SPDX-License-Identifier: MIT
#pragma once

#include "shell/notifications.h"

#include <QDBusConnection>
#include <QMap>
#include <QObject>

namespace thrumlet {

// Notices through org.freedesktop.Notifications (GNOME Shell, Plasma, Xfce's notifyd, dunst…),
// called without waiting for an answer.
class FreedesktopNotifications : public QObject, public Notifications {
    Q_OBJECT

public:
    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QObject* parent = nullptr);

    void show(const QString& key, const QString& summary, const QString& body) override;

private slots:
    void actionInvoked(uint id, const QString& action);

private:
    QDBusConnection bus_;
    // The server's id of each key's notice, to replace it rather than pile up another.
    QMap<QString, uint> ids_;
};

} // namespace thrumlet
