// SPDX-License-Identifier: MIT
#include "relay/channel_socket.h"

#include "relay/log.h"

#include <QRegularExpression>
#include <QTimer>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Carries a channel's text frames over a QWebSocket. WebSocketChannel is the side its owner holds;
// it forwards to a ChannelSocket on the heap, which may outlive it until the event loop deletes
// it. Texts sent before the connection is up wait in outbox_ and leave in order once it is.
// Errors, a close and a cancel all end in fail, which reports only the first of them.
class WebSocketChannel final : public ChannelTransport {
public:
    WebSocketChannel(const QUrl& url, const QSslConfiguration& tls)
        : socket_(new ChannelSocket(url, tls)) {
        // The outer callback is looked up at each call, so the owner can set or replace it after
        // construction.
        socket_->onText = [this](const QString& text) {
            if (onText)
                onText(text);
        };
        socket_->onFailure = [this](ConnectionProblem problem) {
            if (onFailure)
                onFailure(problem);
        };
    }
    // The socket may be inside one of its own signal handlers right now, so it goes later.
    ~WebSocketChannel() override { socket_->retire(); }

    void send(const QString& text) override { socket_->send(text); }
    void cancel() override { socket_->cancel(); }

private:
    ChannelSocket* socket_;
};

} // namespace

ChannelSocket::ChannelSocket(const QUrl& url, const QSslConfiguration& tls) {
    QObject::connect(&socket_, &QWebSocket::connected, this, &ChannelSocket::flushOutbox);
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        if (!failed_ && onText)
            onText(text);
    });
    // A disconnect can follow an error for the same broken connection; failed_ makes sure that
    // only the first is reported.
    QObject::connect(&socket_, &QWebSocket::disconnected, this,
                     [this] { fail(problem(QAbstractSocket::RemoteHostClosedError)); });
    QObject::connect(&socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this](QAbstractSocket::SocketError error) { fail(problem(error)); });
    // Said once per attempt: a certificate that does not verify is a setting to mend, not
    // a network hiccup.
    QObject::connect(
        &socket_, &QWebSocket::sslErrors, this, [this, url](const QList<QSslError>& errors) {
            // Kept for problem(), which then blames the certificate whatever error code the socket
            // reports afterwards.
            certificateRefused_ = true;
            QStringList reasons;
            for (const QSslError& error : errors)
                reasons.append(error.errorString());
            qCWarning(relayLog).noquote()
                << u"TLS: %1 not trusted (%2)"_s.arg(url.host(), reasons.join(u"; "_s));
        });
    socket_.setSslConfiguration(tls);
    socket_.open(url);
}

ChannelSocket::~ChannelSocket() {
    // socket_ is destroyed after this body has run, and signals it emits while closing must not
    // reach a half-destroyed ChannelSocket.
    QObject::disconnect(&socket_, nullptr, this, nullptr);
}

void ChannelSocket::send(const QString& text) {
    // The outbox test keeps the order: while older texts wait, a new one queues behind them. After
    // a failure, a text that cannot be sent is dropped.
    if (socket_.state() == QAbstractSocket::ConnectedState && outbox_.isEmpty())
        socket_.sendTextMessage(text);
    else if (!failed_)
        outbox_.append(text);
}

void ChannelSocket::cancel() {
    // Queued so that a frame handler that cancels does not see its own failure re-entrantly.
    QTimer::singleShot(0, this, [this] {
        // The abort of an open connection may already lead to fail through the disconnected
        // signal; the call below then does nothing. It is needed when no connection was up and no
        // such signal comes.
        socket_.abort();
        fail(ConnectionProblem::unreachable);
    });
}

void ChannelSocket::retire() {
    // Cleared before the abort, since these callbacks point into the WebSocketChannel that is
    // being destroyed and the abort can emit signals.
    onText = nullptr;
    onFailure = nullptr;
    failed_ = true;
    socket_.abort();
    deleteLater();
}

void ChannelSocket::flushOutbox() {
    const QStringList pending = std::exchange(outbox_, {});
    for (const QString& text : pending)
        socket_.sendTextMessage(text);
}

void ChannelSocket::fail(ConnectionProblem problem) {
    if (failed_)
        return;
    // Set before the callback runs, so anything the callback triggers on this socket cannot report
    // a second failure.
    failed_ = true;
    outbox_.clear();
    if (onFailure)
        onFailure(problem);
}

ConnectionProblem ChannelSocket::problem(QAbstractSocket::SocketError error) const {
    if (certificateRefused_ || error == QAbstractSocket::SslHandshakeFailedError)
        return ConnectionProblem::certificateNotTrusted;
    if (error == QAbstractSocket::ConnectionRefusedError) {
        // A refused upgrade: QWebSocket tells the HTTP status only in its error text.
        static const QRegularExpression status(u"\\b(401|403|429|503)\\b"_s);
        // The word boundaries demand a number standing alone: 401 matches, 4010 does not. With no
        // match the capture is empty and the result falls through to unreachable.
        const QString found = status.match(socket_.errorString()).captured(1);
        if (found == u"401"_s || found == u"403"_s)
            return ConnectionProblem::keyRefused;
        // What remains here is 429 or 503.
        if (!found.isEmpty())
            return ConnectionProblem::limited;
    }
    return ConnectionProblem::unreachable;
}

std::unique_ptr<ChannelTransport> openWebSocketChannel(const QUrl& url,
                                                       const QSslConfiguration& tls) {
    return std::make_unique<WebSocketChannel>(url, tls);
}

} // namespace thrumlet
