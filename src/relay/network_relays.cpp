// SPDX-License-Identifier: MIT
#include "relay/channel_socket.h"
#include "relay/relay.h"
#include "relay/rpc_client.h"

namespace thrumlet {

RelayFactory networkRelays(BackendSettings settings, RelayTimings timings) {
    const QSslConfiguration tls = settings.tlsConfiguration();
    return [settings = std::move(settings), timings, tls](const QString& myID) {
        RelayLinks links{[tls](const QUrl& url) { return openWebSocketChannel(url, tls); },
                         std::make_shared<RpcClient>(settings, timings.requestTimeout),
                         eventLoopTimers()};
        return Relay::create(myID, settings, std::move(links), timings);
    };
}

} // namespace thrumlet
