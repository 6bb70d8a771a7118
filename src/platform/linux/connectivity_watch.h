// SPDX-License-Identifier: MIT
#pragma once

#include "relay/relay.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace thrumlet {

// Tells when a connection may have died without a word: the computer woke up (logind's
// PrepareForSleep(false)) or its way to the network changed (NetworkManager's primary
// connection or a connected state), both on the system bus. Where neither runs it never
// tells, and the relays' heartbeats still notice a dead connection.
class ConnectivityWatch : public QObject {
    Q_OBJECT

public:
    // `changed` is told what happened, in a few words for the log.
    ConnectivityWatch(QDBusConnection bus, std::function<void(const QString& what)> changed);

private slots:
    void prepareForSleep(bool sleeping);
    void networkPropertiesChanged(const QString& interface, const QVariantMap& properties,
                                  const QStringList& invalidated);

private:
    std::function<void(const QString&)> changed_;
};

// Relays from `factory` that all check their connections whenever the watch on `bus` tells
// of a change. The watch starts with the first relay, once Qt runs.
RelayFactory relaysFollowingConnectivity(
    RelayFactory factory,
    std::function<QDBusConnection()> bus = [] { return QDBusConnection::systemBus(); });

} // namespace thrumlet
