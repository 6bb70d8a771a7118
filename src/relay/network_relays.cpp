// SPDX-License-Identifier: MIT
#include "relay/channel_socket.h"
#include "relay/relay.h"
#include "relay/rpc_client.h"

namespace thrumlet {

RelayFactory networkRelays(BackendSettings settings, RelayTimings timings) {
    return [settings = std::move(settings), timings](const QString& myID) {
        RelayLinks links{openWebSocketChannel,
                         std::make_shared<RpcClient>(settings, timings.requestTimeout),
                         eventLoopTimers()};
        return Relay::create(myID, settings, std::move(links), timings);
    };
}

} // namespace thrumlet
