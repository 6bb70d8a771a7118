// SPDX-License-Identifier: MIT
#pragma once

#include "relay/channel_transport.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <functional>
#include <memory>

namespace thrumlet {

// One websocket connection that accepts text frames at once: frames sent before the opening
// handshake completes wait in an outbox and go out in order when it does (QWebSocket would
// drop them). Reports a failure of any kind exactly once, with its cause, and never after
// retire().
class ChannelSocket : public QObject {
public:
    ChannelSocket(const QUrl& url, const QSslConfiguration& tls);
    ~ChannelSocket() override;

    std::function<void(const QString&)> onText;
    std::function<void(ConnectionProblem)> onFailure;

    void send(const QString& text);
    // Closes the connection; the failure it causes is reported from the event loop.
    void cancel();
    // Silences the socket, closes it and deletes it once control returns to the event loop.
    void retire();

private:
    void flushOutbox();
    void fail(ConnectionProblem problem);
    // What the socket's end says about why it ended.
    ConnectionProblem problem(QAbstractSocket::SocketError error) const;

    QStringList outbox_;
    bool failed_ = false;
    bool certificateRefused_ = false;
    QWebSocket socket_;
};

// The relay's transport over a ChannelSocket, trusting what `tls` trusts.
std::unique_ptr<ChannelTransport> openWebSocketChannel(const QUrl& url,
                                                       const QSslConfiguration& tls);

} // namespace thrumlet
