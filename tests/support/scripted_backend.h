// SPDX-License-Identifier: MIT
#pragma once

#include "relay/backend_settings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QWebSocketServer>
#include <functional>
#include <vector>

class QTcpSocket;
class QWebSocket;

namespace thrumlet::testing {

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QJsonObject json() const;
};

struct HttpAnswer {
    int status = 200;
    QByteArray body;
};

// Frame as the server received it, with the index of the connection it came on.
struct ReceivedFrame {
    int socket = 0;
    QJsonObject message;
};

// Plays the backend on one loopback port: the realtime websocket under /realtime/ and the
// rpc endpoint under /rest/v1/rpc/. Records everything clients send.
class ScriptedBackend : public QObject {
public:
    ScriptedBackend();
    ~ScriptedBackend() override;

    QString baseURL() const;
    BackendSettings settings() const;

    // Realtime. Joins are answered "ok" at once unless autoJoin is off.
    bool autoJoin = true;
    std::vector<ReceivedFrame> frames;
    int connections() const { return static_cast<int>(sockets_.size()); }
    std::vector<QJsonObject> framesWithEvent(const QString& event) const;
    void send(int socket, const QString& topic, const QString& event, const QJsonObject& payload,
              const QJsonValue& ref = QJsonValue());
    void sendRaw(int socket, const QString& text);
    void reply(int socket, const QString& ref, const QJsonObject& payload);
    void drop(int socket);

    // Rpc. Answers by function name; unlisted functions get 404. holdAnswers keeps every
    // request waiting (never answered).
    QMap<QString, HttpAnswer> answers;
    bool holdAnswers = false;
    std::vector<HttpRequest> requests;
    std::vector<HttpRequest> requestsTo(const QString& function) const;

private:
    void accept();
    void route(QTcpSocket* socket);
    void serveHttp(QTcpSocket* socket, QByteArray& buffer);
    void adopt(QWebSocket* socket);

    QTcpServer tcp_;
    QWebSocketServer websockets_;
    std::vector<QWebSocket*> sockets_;
    std::vector<QTcpSocket*> held_;
};

// Spins the event loop until `condition` holds or `ms` milliseconds have passed.
// Waits until `condition` holds, at most `ms` (longer in the slower builds: patience.h).
bool waitFor(const std::function<bool()>& condition, int ms = 2000);
// Spins the event loop for `ms` milliseconds.
void spin(int ms);

} // namespace thrumlet::testing
