// SPDX-License-Identifier: MIT
#include "relay/rpc_client.h"

#include "relay/answer_body.h"
#include "relay/log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// PostgREST's answer for a function it does not have.
bool isMissingFunction(int status, const QByteArray& body) {
    return status == 404 &&
           QJsonDocument::fromJson(body).object().value(u"code"_s) == u"PGRST202"_s;
}

// The server's text goes to a terminal: keep it on one line and free of control sequences.
QString printable(const QByteArray& body) {
    QString text = QString::fromUtf8(body);
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return text;
}

} // namespace

RpcClient::RpcClient(BackendSettings settings, std::chrono::milliseconds timeout)
    : settings_(std::move(settings)), timeout_(timeout),
      // Replies are children of the manager, so it goes only once control is back in the
      // event loop, never from inside one of their handlers.
      network_(new QNetworkAccessManager, [](QNetworkAccessManager* m) { m->deleteLater(); }) {}

void RpcClient::call(const QString& function, const QJsonObject& parameters, Done done) {
    const auto url = settings_.rpcURL(function);
    if (!url) {
        done({});
        return;
    }
    QNetworkRequest request(*url);
    request.setRawHeader("apikey", settings_.supabaseKey.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    request.setTransferTimeout(static_cast<int>(timeout_.count()));
    request.setSslConfiguration(settings_.tlsConfiguration());
    // HTTP/1.1 even where HTTP/2 is offered: Qt writes an HTTP/2 request's headers and body
    // apart, and behind a proxy the body then waits for its delayed acknowledgement, about
    // 40 ms a call, where HTTP/1.1 costs nothing of the kind.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply* reply =
        network_->post(request, QJsonDocument(parameters).toJson(QJsonDocument::Compact));
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [reply, function, network = network_, done = std::move(done)] {
            reply->deleteLater();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const QByteArray body = reply->readAll();
            const int code = status.isValid() ? status.toInt() : 0;
            // No answer at all: the connection (or what the proxy speaks on it) stopped
            // working, so the next call opens a new one instead of trying it again.
            if (code == 0)
                network->clearConnectionCache();
            if (code >= 200 && code <= 299) {
                done({parseAnswerBody(body)});
                return;
            }
            // Expected of an older backend; the caller decides what to do instead.
            if (isMissingFunction(code, body)) {
                done({std::nullopt, true});
                return;
            }
            if (!body.isEmpty())
                qCWarning(relayLog).noquote()
                    << u"rpc "_s + function + u" failed: "_s + printable(body);
            else if (reply->error() == QNetworkReply::SslHandshakeFailedError)
                qCWarning(relayLog).noquote()
                    << u"rpc "_s + function + u" failed: TLS: "_s + reply->errorString();
            done({});
        });
}

} // namespace thrumlet
