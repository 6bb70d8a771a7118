// SPDX-License-Identifier: MIT
#include "relay/relay_roster.h"

#include <algorithm>

namespace thrumlet {

RelayFactory RelayRoster::roll(RelayFactory factory) {
    return [relays = relays_, factory = std::move(factory)](const QString& myID,
                                                            const BackendSettings& backend) {
        std::erase_if(*relays, [](const std::weak_ptr<Relay>& relay) { return relay.expired(); });
        std::shared_ptr<Relay> relay = factory(myID, backend);
        relays->push_back(relay);
        return relay;
    };
}

void RelayRoster::checkConnections() {
    // A copy: a check may report, and whoever hears it may make or drop relays.
    const std::vector<std::weak_ptr<Relay>> relays = *relays_;
    for (const std::weak_ptr<Relay>& weak : relays)
        if (const std::shared_ptr<Relay> relay = weak.lock())
            relay->checkConnection();
}

} // namespace thrumlet
