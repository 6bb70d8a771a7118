// SPDX-License-Identifier: MIT
#include "older_backend.h"

#include <QTcpSocket>

namespace thrumlet::testing {

using namespace Qt::StringLiterals;

// Forwards each client connection to the real server over a second socket, reading the client's
// side as HTTP so that calls to missing functions get a 404 on the spot. A Link pairs the two
// sockets with the bytes still on their way: accept fills it, fromClient cuts the client's stream
// into requests, and what the server sends goes back unparsed. The signal handlers hold references
// to a Link, so links stay in links_ until the destructor, even after their connections have
// closed.
struct OlderBackend::Link {
    QTcpSocket* client = nullptr;
    QTcpSocket* server = nullptr;
    // What the client sent that is not a whole request yet.
    QByteArray request;
    // For the server, until its connection is open.
    QByteArray waiting;
    // Past a websocket upgrade: frames, not requests.
    bool upgraded = false;
};

OlderBackend::OlderBackend(quint16 serverPort, QStringList missingFunctions)
    : serverPort_(serverPort), missing_(std::move(missingFunctions)) {
    QObject::connect(&listener_, &QTcpServer::newConnection, this, &OlderBackend::accept);
    // No port is given, so the system picks a free one, which port() then reports.
    listener_.listen(QHostAddress::LocalHost);
}

OlderBackend::~OlderBackend() {
    // All handlers are cut before the first delete: deleting an open socket emits disconnected,
    // and close would then use a pair that is half gone.
    for (const auto& link : links_)
        for (QTcpSocket* socket : {link->client, link->server})
            QObject::disconnect(socket, nullptr, this, nullptr);
    for (const auto& link : links_) {
        delete link->client;
        delete link->server;
    }
}

int OlderBackend::refused(const QString& function) const {
    return static_cast<int>(refusals_.count(function));
}

void OlderBackend::accept() {
    while (QTcpSocket* client = listener_.nextPendingConnection()) {
        auto owned = std::make_unique<Link>();
        Link& link = *owned;
        links_.push_back(std::move(owned));
        link.client = client;
        // The socket arrives as a child of the listener; without a parent it is left to the
        // destructor alone.
        link.client->setParent(nullptr);
        link.server = new QTcpSocket;
        QObject::connect(link.server, &QTcpSocket::connected, this,
                         [&link] { link.server->write(std::exchange(link.waiting, {})); });
        QObject::connect(link.client, &QTcpSocket::readyRead, this,
                         [this, &link] { fromClient(link); });
        QObject::connect(link.server, &QTcpSocket::readyRead, this,
                         [&link] { link.client->write(link.server->readAll()); });
        for (QTcpSocket* socket : {link.client, link.server})
            QObject::connect(socket, &QTcpSocket::disconnected, this,
                             [this, &link] { close(link); });
        link.server->connectToHost(QHostAddress::LocalHost, serverPort_);
    }
}

namespace {

// Bytes for a server that is still connecting queue up in order; the connected handler in accept
// writes them out and empties the queue.
void toServer(QTcpSocket& server, QByteArray& waiting, const QByteArray& bytes) {
    if (server.state() == QAbstractSocket::ConnectedState)
        server.write(bytes);
    else
        waiting.append(bytes);
}

QByteArray notFound(const QString& function) {
    const QByteArray body = (uR"({"code":"PGRST202","details":null,"hint":null,)"
                             uR"("message":"Could not find the function public.)"_s +
                             function + uR"( in the schema cache"})"_s)
                                .toUtf8();
    return "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// The client sends one request at a time, so an answer given here never overtakes one the
// server is still writing on the same connection.
void OlderBackend::fromClient(Link& link) {
    link.request.append(link.client->readAll());
    while (!link.request.isEmpty()) {
        if (link.upgraded) {
            toServer(*link.server, link.waiting, std::exchange(link.request, {}));
            return;
        }
        const qsizetype headerEnd = link.request.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = link.request.left(headerEnd).split('\n');
        qsizetype length = 0;
        for (const QByteArray& line : lines) {
            const QByteArray lower = line.trimmed().toLower();
            if (lower.startsWith("content-length:"))
                length = lower.mid(15).trimmed().toLongLong();
            else if (lower.startsWith("upgrade:"))
                link.upgraded = true;
        }
        // The 4 counts the blank line's \r\n\r\n: with headerEnd 120 and a 30 byte body the
        // request takes 154 bytes. Anything beyond stays for the next round, where it goes out as
        // frames if this request was an upgrade.
        const qsizetype total = headerEnd + 4 + length;
        if (link.request.size() < total)
            return;
        const QByteArray request = link.request.left(total);
        link.request.remove(0, total);
        const QString target = QString::fromLatin1(lines.front().split(' ').value(1));
        // A target of /rest/v1/rpc/has_push?x=1 gives has_push.
        const QString function = target.section(u'?', 0, 0).section(u'/', -1);
        if (target.startsWith(u"/rest/v1/rpc/"_s) && missing_.contains(function)) {
            refusals_.append(function);
            link.client->write(notFound(function));
        } else {
            toServer(*link.server, link.waiting, request);
        }
    }
}

void OlderBackend::close(Link& link) {
    // Whichever side ends first takes the other with it. The second disconnected signal leads here
    // again and finds nothing left to close.
    link.client->disconnectFromHost();
    link.server->disconnectFromHost();
}

} // namespace thrumlet::testing
