// SPDX-License-Identifier: MIT
#include "platform/linux/connectivity_watch.h"

#include "platform/linux/log.h"
#include "relay/relay_roster.h"

#include <memory>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Turns D-Bus signals about waking and network changes into one call that makes the relays check
// their connections. ConnectivityWatch filters the signals and passes a short reason to its
// callback, and relaysFollowingConnectivity points that callback at the RelayRoster its factory is
// rolled through. The watch is created on the first call of the returned factory and lives as long
// as the roster.
const QString networkManager = u"org.freedesktop.NetworkManager"_s;
// NM_STATE_CONNECTED_LOCAL; site and global come after it.
constexpr uint connectedLocal = 50;

} // namespace

ConnectivityWatch::ConnectivityWatch(QDBusConnection bus,
                                     std::function<void(const QString&)> changed)
    : changed_(std::move(changed)) {
    // QtDBus matches by the signature given in SLOT, so the slot's parameter types must fit the
    // signal's arguments.
    bus.connect(u"org.freedesktop.login1"_s, u"/org/freedesktop/login1"_s,
                u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s, this,
                SLOT(prepareForSleep(bool)));
    bus.connect(networkManager, u"/org/freedesktop/NetworkManager"_s,
                u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s, this,
                SLOT(networkPropertiesChanged(QString, QVariantMap, QStringList)));
}

void ConnectivityWatch::prepareForSleep(bool sleeping) {
    if (!sleeping)
        changed_(u"woke up"_s);
}

void ConnectivityWatch::networkPropertiesChanged(const QString& interface,
                                                 const QVariantMap& properties,
                                                 const QStringList& /*invalidated*/) {
    if (interface != networkManager)
        return;
    // A signal that holds both keys is told once, as the primary connection. Otherwise a state of
    // 70 is told and one of 20 is dropped.
    if (properties.contains(u"PrimaryConnection"_s))
        changed_(u"the primary network connection changed"_s);
    else if (const QVariant state = properties.value(u"State"_s);
             state.isValid() && state.toUInt() >= connectedLocal)
        changed_(u"the network is connected"_s);
}

RelayFactory relaysFollowingConnectivity(RelayFactory factory,
                                         std::function<QDBusConnection()> bus) {
    struct Following {
        RelayRoster roster;
        std::unique_ptr<ConnectivityWatch> watch;
    };
    // Shared by every copy of the returned function, so the copies use one roster and one watch.
    auto following = std::make_shared<Following>();
    RelayFactory rolled = following->roster.roll(std::move(factory));
    return [following, rolled = std::move(rolled),
            bus = std::move(bus)](const QString& myID, const BackendSettings& backend) {
        if (!following->watch) {
            // A raw pointer, because capturing the shared_ptr here would make Following own itself
            // through its watch and never be freed.
            RelayRoster* roster = &following->roster;
            following->watch =
                std::make_unique<ConnectivityWatch>(bus(), [roster](const QString& what) {
                    qCInfo(platformLog).noquote() << what + u": checking every connection"_s;
                    roster->checkConnections();
                });
        }
        return rolled(myID, backend);
    };
}

} // namespace thrumlet
