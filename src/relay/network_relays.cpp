// SPDX-License-Identifier: MIT
#include "relay/channel_socket.h"
#include "relay/relay.h"
#include "relay/rpc_client.h"

namespace thrumlet {

RelayFactory networkRelays(BackendSettings settings, RelayTimings timings) {
    const QSslConfiguration tls = settings.tlsConfiguration();
    // Every relay of the factory shares one HTTP client (one network thread) and one clock
    // (heartbeats that wake the app together). Both are made with the first relay, once Qt runs.
    struct Shared {
        std::shared_ptr<RemoteCalls> calls;
        std::shared_ptr<Timers> timers;
    };
    auto shared = std::make_shared<Shared>();
    return [settings = std::move(settings), timings, tls, shared](const QString& myID) {
        if (!shared->calls) {
            shared->calls = std::make_shared<RpcClient>(settings, timings.requestTimeout);
            shared->timers = eventLoopTimers();
        }
        RelayLinks links{[tls](const QUrl& url) { return openWebSocketChannel(url, tls); },
                         shared->calls, shared->timers};
        return Relay::create(myID, settings, std::move(links), timings);
    };
}

} // namespace thrumlet
