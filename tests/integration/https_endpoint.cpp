// SPDX-License-Identifier: MIT
#include "https_endpoint.h"

#include <QFile>
#include <QSslKey>
#include <stdexcept>

namespace thrumlet::testing {
namespace {

// Throws instead of returning nothing, so that a wrong path shows up by name and not later as a
// failing handshake.
QByteArray contents(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path);
    return file.readAll();
}

} // namespace

HttpsEndpoint::HttpsEndpoint(const std::string& chainFile, const std::string& keyFile) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Reads every PEM certificate in the file. Qt expects the server's own certificate first and
    // its issuers after it.
    const QList<QSslCertificate> chain = QSslCertificate::fromData(contents(chainFile));
    configuration.setLocalCertificateChain(chain);
    // The key is read as an elliptic-curve key in PEM; one of another kind would give a null
    // QSslKey.
    configuration.setPrivateKey(QSslKey(contents(keyFile), QSsl::Ec));
    // This concerns the client's certificate only: none is asked for. The client still checks this
    // server's.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(configuration);
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied. The cast
        // holds because QSslServer queues QSslSocket objects.
        while (QTcpSocket* next = server_.nextPendingConnection())
            serve(static_cast<QSslSocket*>(next));
    });
    if (!server_.listen(QHostAddress::LocalHost))
        throw std::runtime_error("cannot listen");
}

std::string HttpsEndpoint::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
}

void HttpsEndpoint::serve(QSslSocket* socket) {
    QObject::connect(socket, &QSslSocket::disconnected, socket, [this, socket] {
        // Counted on disconnect, not on write: disconnectFromHost() first sends what is still
        // buffered. Connections that close without a full request are not counted.
        if (socket->property("answered").toBool())
            ++answered_;
        socket->deleteLater();
    });
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
        // Peeking leaves the bytes in the buffer, so a request that arrives in pieces is looked at
        // again from its start on each readyRead.
        const QByteArray request = socket->peek(socket->bytesAvailable());
        const qsizetype headerEnd = request.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Without a Content-Length header the body counts as empty. The 15 below is the length of
        // "content-length:".
        qsizetype length = 0;
        for (const QByteArray& line : request.left(headerEnd).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The 4 is the blank line that ends the header. With headerEnd 100 and a length of 20, the
        // request is complete at 124 bytes.
        if (request.size() < headerEnd + 4 + length)
            return;
        bodies_.append(request.mid(headerEnd + 4, length));
        socket->readAll();
        socket->write("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
        socket->setProperty("answered", true);
        socket->disconnectFromHost();
    });
}

} // namespace thrumlet::testing
