// SPDX-License-Identifier: MIT
#include "relay/channel_socket.h"
#include "relay/relay.h"
#include "relay/rpc_client.h"

#include <map>
#include <tuple>

namespace thrumlet {

namespace {

using BackendIdentity = std::tuple<QString, QString, QString>;

BackendIdentity identityOf(const BackendSettings& settings) {
    return {settings.supabaseURL, settings.supabaseKey, settings.caFile};
}

// What the relays of one backend share: one HTTP client (one network thread) and what one
// relay learnt of that backend's mailbox calls.
struct BackendLinks {
    std::shared_ptr<RemoteCalls> calls;
    std::shared_ptr<MailboxSupport> mailbox;
    QSslConfiguration tls;
};

} // namespace

RelayFactory networkRelays(RelayTimings timings, MailboxReading reading) {
    // Every relay shares one clock (heartbeats that wake the app together). Clients and clock
    // are made with the first relay that needs them, once Qt runs.
    struct Shared {
        std::shared_ptr<Timers> timers;
        std::map<BackendIdentity, BackendLinks> backends;
    };
    auto shared = std::make_shared<Shared>();
    return [timings, reading, shared](const QString& myID, const BackendSettings& settings) {
        if (!shared->timers)
            shared->timers = eventLoopTimers();
        auto [found, made] = shared->backends.try_emplace(identityOf(settings));
        BackendLinks& backend = found->second;
        if (made) {
            backend.calls = std::make_shared<RpcClient>(settings, timings.requestTimeout);
            backend.mailbox = std::make_shared<MailboxSupport>();
            backend.mailbox->marks = reading == MailboxReading::acknowledging;
            backend.tls = settings.tlsConfiguration();
        }
        RelayLinks links{
            [tls = backend.tls](const QUrl& url) { return openWebSocketChannel(url, tls); },
            backend.calls,
            shared->timers,
            backend.mailbox,
            {}};
        return Relay::create(myID, settings, std::move(links), timings);
    };
}

} // namespace thrumlet
