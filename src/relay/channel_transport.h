// SPDX-License-Identifier: MIT
#pragma once

#include "relay/connection_state.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace thrumlet {

// What a relay needs of a realtime connection: text frames out and in, and one report when
// the connection is gone. Destroying a transport silences it at once, also from inside one of
// its own callbacks.
class ChannelTransport {
public:
    virtual ~ChannelTransport() = default;

    std::function<void(const QString&)> onText;
    // At most once per transport, with what the transport could tell of the cause.
    std::function<void(ConnectionProblem)> onFailure;

    // Takes the frame at once, also before the connection is open; frames go out in order.
    virtual void send(const QString& text) = 0;
    // Closes the connection; the failure it causes (unreachable) is reported later from the
    // event loop, never from inside this call.
    virtual void cancel() = 0;
};

// Opens a transport to the realtime endpoint at `url`.
using ChannelTransportFactory = std::function<std::unique_ptr<ChannelTransport>(const QUrl& url)>;

} // namespace thrumlet
