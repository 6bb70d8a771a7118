// SPDX-License-Identifier: MIT
#include "scripted_backend.h"

#include "patience.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

namespace thrumlet::testing {

using namespace Qt::StringLiterals;

// Serves websocket and HTTP clients from one listening port and keeps what they send for the test
// to inspect. A new connection goes through route, which looks at the request head and gives the
// socket either to the websocket server, whose connections end up in adopt, or to serveHttp, which
// answers from the answers table. Everything runs on the event loop of the thread that owns the
// backend, so a test has to keep that loop turning, with waitFor or spin, for anything to arrive.
// A body that is not a JSON object reads as an empty object.
QJsonObject HttpRequest::json() const {
    return QJsonDocument::fromJson(body).object();
}

ScriptedBackend::ScriptedBackend() : websockets_(u"scripted"_s, QWebSocketServer::NonSecureMode) {
    answers = {
        {u"take_thumps"_s, {200, "[]"}},
        {u"send_thump"_s, {204, {}}},
        {u"has_push"_s, {200, "false"}},
    };
    QObject::connect(&tcp_, &QTcpServer::newConnection, this, &ScriptedBackend::accept);
    QObject::connect(&websockets_, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* socket = websockets_.nextPendingConnection())
            adopt(socket);
    });
    tcp_.listen(QHostAddress::LocalHost, 0);
}

ScriptedBackend::~ScriptedBackend() {
    // Handlers are cut first, so that aborting a socket cannot call back into a backend that is
    // being torn down.
    for (QWebSocket* socket : sockets_) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    for (QTcpSocket* socket : held_)
        delete socket;
}

QString ScriptedBackend::baseURL() const {
    return u"http://127.0.0.1:%1"_s.arg(tcp_.serverPort());
}

BackendSettings ScriptedBackend::settings() const {
    return {baseURL(), u"test-key"_s};
}

void ScriptedBackend::accept() {
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
        // The head may come in pieces; route runs again on each arrival until it is complete.
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { route(socket); });
    }
}

// Looks at the request head without consuming it, so a websocket upgrade can still be handed
// over whole.
void ScriptedBackend::route(QTcpSocket* socket) {
    QByteArray head = socket->peek(socket->bytesAvailable());
    if (!head.contains("\r\n\r\n"))
        return;
    if (head.startsWith("GET /realtime/")) {
        // From here on the bytes are websocket traffic, which route must not see.
        socket->disconnect(this);
        websockets_.handleConnection(socket);
        return;
    }
    socket->disconnect(this);
    // The handler shares ownership of the buffer, so a body spread over several reads adds up
    // across calls.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        serveHttp(socket, *buffer);
    });
    // What has already arrived raises no new readyRead, so it is taken in here and not left to the
    // handler.
    buffer->append(socket->readAll());
    serveHttp(socket, *buffer);
}

void ScriptedBackend::serveHttp(QTcpSocket* socket, QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    HttpRequest request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The body is still incomplete; the next readyRead parses the longer buffer from the start.
    if (buffer.size() < headEnd + 4 + length)
        return;
    request.body = buffer.mid(headEnd + 4, length);
    // Each connection carries one request, in keeping with the Connection: close below.
    socket->disconnect(this);
    requests.push_back(request);

    // The request is already recorded, so a test can see it while its client waits. Held sockets
    // stay open until the destructor, even if holdAnswers is turned off later.
    if (holdAnswers) {
        held_.push_back(socket);
        return;
    }
    const QString function = QString::fromUtf8(request.path.mid(request.path.lastIndexOf('/') + 1));
    const HttpAnswer answer = answers.value(function, {404, R"({"code":"PGRST202"})"});
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
    response += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    if (!answer.body.isEmpty())
        response += "Content-Type: application/json\r\n";
    response += "Connection: close\r\n\r\n" + answer.body;
    socket->write(response);
    // The response may still be in the write buffer; the close waits for it, and the socket is
    // deleted once disconnected.
    socket->disconnectFromHost();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void ScriptedBackend::adopt(QWebSocket* socket) {
    // Entries are never removed from sockets_, so an index keeps naming the same connection after
    // a drop, and connections() counts closed ones as well.
    const int index = static_cast<int>(sockets_.size());
    sockets_.push_back(socket);
    QObject::connect(
        socket, &QWebSocket::textMessageReceived, this, [this, index](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            frames.push_back({index, message});
            if (autoJoin && message.value(u"event"_s) == u"phx_join"_s)
                reply(index, message.value(u"ref"_s).toString(),
                      QJsonObject{{u"status"_s, u"ok"_s}, {u"response"_s, QJsonObject{}}});
        });
}

std::vector<QJsonObject> ScriptedBackend::framesWithEvent(const QString& event) const {
    std::vector<QJsonObject> result;
    for (const ReceivedFrame& frame : frames) {
        if (frame.message.value(u"event"_s) == event)
            result.push_back(frame.message);
    }
    return result;
}

void ScriptedBackend::send(int socket, const QString& topic, const QString& event,
                           const QJsonObject& payload, const QJsonValue& ref) {
    QJsonObject message{{u"topic"_s, topic}, {u"event"_s, event}, {u"payload"_s, payload}};
    // A null ref, which is the default, is sent as null; only an undefined one leaves the field
    // out.
    if (!ref.isUndefined())
        message.insert(u"ref"_s, ref);
    sendRaw(socket, QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void ScriptedBackend::sendRaw(int socket, const QString& text) {
    sockets_.at(static_cast<std::size_t>(socket))->sendTextMessage(text);
}

void ScriptedBackend::reply(int socket, const QString& ref, const QJsonObject& payload) {
    // The topic is the same whatever was joined, so ref is what ties a reply to its request.
    send(socket, u"realtime:any"_s, u"phx_reply"_s, payload, ref);
}

void ScriptedBackend::drop(int socket) {
    // Ends the connection without a closing handshake, as a lost network would.
    sockets_.at(static_cast<std::size_t>(socket))->abort();
}

std::vector<HttpRequest> ScriptedBackend::requestsTo(const QString& function) const {
    std::vector<HttpRequest> result;
    for (const HttpRequest& request : requests) {
        if (request.path == "/rest/v1/rpc/" + function.toUtf8())
            result.push_back(request);
    }
    return result;
}

namespace {

// Unlike QTest::qWaitFor this wakes on every event instead of sleeping in 10 ms steps, which
// keeps chains of socket and thread hand-overs fast.
bool runEventsUntil(const std::function<bool()>& condition, const QDeadlineTimer& deadline) {
    // Wakes the blocking processEvents below every 2 ms, so condition and deadline are checked
    // even when nothing else happens.
    QTimer tick;
    tick.start(2);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // processEvents leaves deferred deletes alone when no event loop is running, so finished
        // sockets would pile up without this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace

bool waitFor(const std::function<bool()>& condition, int ms) {
    // With a slowdown of 3 the default 2000 ms becomes 6000; spin below is not stretched, as it
    // always runs its full time.
    return runEventsUntil(condition, QDeadlineTimer(patient(ms)));
}

void spin(int ms) {
    runEventsUntil([] { return false; }, QDeadlineTimer(ms));
}

} // namespace thrumlet::testing
