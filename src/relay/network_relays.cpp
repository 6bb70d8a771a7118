// SPDX-License-Identifier: MIT
#include "relay/channel_socket.h"
#include "relay/relay.h"
#include "relay/rpc_client.h"

namespace thrumlet {

RelayFactory networkRelays(BackendSettings settings, RelayTimings timings, MailboxReading reading) {
    const QSslConfiguration tls = settings.tlsConfiguration();
    // Every relay of the factory shares one HTTP client (one network thread), one clock
    // (heartbeats that wake the app together) and what one relay learnt of the backend's
    // mailbox calls. Client and clock are made with the first relay, once Qt runs.
    struct Shared {
        std::shared_ptr<RemoteCalls> calls;
        std::shared_ptr<Timers> timers;
        std::shared_ptr<MailboxSupport> mailbox = std::make_shared<MailboxSupport>();
    };
    auto shared = std::make_shared<Shared>();
    shared->mailbox->marks = reading == MailboxReading::acknowledging;
    return [settings = std::move(settings), timings, tls, shared](const QString& myID) {
        if (!shared->calls) {
            shared->calls = std::make_shared<RpcClient>(settings, timings.requestTimeout);
            shared->timers = eventLoopTimers();
        }
        RelayLinks links{[tls](const QUrl& url) { return openWebSocketChannel(url, tls); },
                         shared->calls,
                         shared->timers,
                         shared->mailbox,
                         {}};
        return Relay::create(myID, settings, std::move(links), timings);
    };
}

} // namespace thrumlet
