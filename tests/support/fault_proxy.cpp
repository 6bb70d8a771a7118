// SPDX-License-Identifier: MIT
#include "fault_proxy.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <sys/socket.h>

namespace thrumlet::testing {

// Carries bytes between each accepted client and a server connection of its own, and applies the
// faults a test asks for. accept() joins the two sockets in a Link and wires their signals to
// forward() and close(), so an event loop must be running. Links stay in links_ until the proxy is
// destroyed, even once closed, which keeps the references held by the handlers valid. silent_ is
// the starting state for new links, while each link's own flag decides about its traffic.
struct FaultProxy::Link {
    QTcpSocket* client = nullptr;
    QTcpSocket* server = nullptr;
    QByteArray waiting; // for the server, until its connection is open
    bool silent = false;
};

FaultProxy::FaultProxy(quint16 serverPort) : serverPort_(serverPort) {
    QObject::connect(&listener_, &QTcpServer::newConnection, this, &FaultProxy::accept);
    listener_.listen(QHostAddress::LocalHost);
}

// All handlers are cut before any socket is deleted: deleting an open socket emits disconnected,
// and close() would then touch a partner that may already be gone.
FaultProxy::~FaultProxy() {
    for (const auto& link : links_)
        for (QTcpSocket* socket : {link->client, link->server})
            QObject::disconnect(socket, nullptr, this, nullptr);
    for (const auto& link : links_) {
        delete link->client;
        delete link->server;
    }
}

void FaultProxy::pass() {
    silent_ = false;
}

void FaultProxy::blackhole() {
    silent_ = true;
    for (const auto& link : links_)
        link->silent = true;
}

void FaultProxy::delay(std::chrono::milliseconds by) {
    delay_ = by;
}

void FaultProxy::reset() {
    for (const auto& link : links_) {
        for (QTcpSocket* socket : {link->client, link->server}) {
            // No lingering: the peer gets a reset, not an orderly close.
            const linger now{1, 0};
            ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now,
                         sizeof now);
            // abort() closes the descriptor, so the linger option has to be set before it.
            socket->abort();
        }
    }
}

void FaultProxy::accept() {
    while (QTcpSocket* client = listener_.nextPendingConnection()) {
        ++accepted_;
        auto owned = std::make_unique<Link>();
        Link& link = *owned;
        links_.push_back(std::move(owned));
        link.client = client;
        // Takes the socket from the listener, its parent until now; the destructor deletes it
        // through the link.
        link.client->setParent(nullptr);
        link.server = new QTcpSocket;
        link.silent = silent_;
        // A client may send before the server side is connected; those bytes collect in `waiting`
        // and go out here first.
        QObject::connect(link.server, &QTcpSocket::connected, this,
                         [&link] { link.server->write(std::exchange(link.waiting, {})); });
        QObject::connect(link.client, &QTcpSocket::readyRead, this,
                         [this, &link] { forward(link, *link.client, *link.server); });
        QObject::connect(link.server, &QTcpSocket::readyRead, this,
                         [this, &link] { forward(link, *link.server, *link.client); });
        for (QTcpSocket* socket : {link.client, link.server})
            QObject::connect(socket, &QTcpSocket::disconnected, this,
                             [this, &link] { close(link); });
        link.server->connectToHost(QHostAddress::LocalHost, serverPort_);
    }
}

void FaultProxy::forward(Link& link, QTcpSocket& from, QTcpSocket& to) {
    // Read even when silent, so the sender sees its bytes accepted instead of a filling buffer.
    const QByteArray bytes = from.readAll();
    if (link.silent)
        return;
    const QPointer<QTcpSocket> target(&to);
    const bool toServer = &to == link.server;
    const auto send = [&link, target, toServer, bytes] {
        // Checked again because a delay may lie between: bytes still held back when blackhole() is
        // called are dropped too.
        if (!target || link.silent)
            return;
        if (toServer && target->state() != QAbstractSocket::ConnectedState)
            link.waiting.append(bytes);
        else
            target->write(bytes);
    };
    if (delay_.count() > 0)
        QTimer::singleShot(delay_, this, send);
    else
        send();
}

// A silent path passes no close either.
void FaultProxy::close(Link& link) {
    if (link.silent)
        return;
    // The side that closed first ignores this call. The other writes out its buffered bytes before
    // closing, and its own signal then leads back here without further effect.
    link.client->disconnectFromHost();
    link.server->disconnectFromHost();
}

} // namespace thrumlet::testing
