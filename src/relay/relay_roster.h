// SPDX-License-Identifier: MIT
#pragma once

#include "relay/relay.h"

#include <memory>
#include <vector>

namespace thrumlet {

// The relays a factory has made and that still exist, so that all of them can be told at once
// to check their connections (the computer woke up, the network changed).
class RelayRoster {
public:
    // Makes relays with `factory` and keeps track of them.
    RelayFactory roll(RelayFactory factory);
    void checkConnections();

private:
    std::shared_ptr<std::vector<std::weak_ptr<Relay>>> relays_ =
        std::make_shared<std::vector<std::weak_ptr<Relay>>>();
};

} // namespace thrumlet
