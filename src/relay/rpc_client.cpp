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

// Replies are children of the manager, so it goes only once control is back in the event
// loop, never from inside one of their handlers.
std::shared_ptr<QNetworkAccessManager> freshNetwork() {
    return {new QNetworkAccessManager, [](QNetworkAccessManager* m) { m->deleteLater(); }};
}

} // namespace

RpcClient::RpcClient(BackendSettings settings, std::chrono::milliseconds timeout)
    : settings_(std::move(settings)), timeout_(timeout), network_(freshNetwork()) {}

void RpcClient::call(const QString& function, const QJsonObject& parameters, Done done) {
    const auto url = settings_.rpcURL(function);
    if (!url) {
        done({});
        return;
    }
    // A call that got no answer means the connection (or what a proxy speaks on it) stopped
    // working: later calls go out on new connections of a new manager. Clearing the old
    // manager's connections instead would strand the calls still open on it.
    if (*networkFailed_) {
        network_ = freshNetwork();
        *networkFailed_ = false;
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
        // `network` holds the manager until its answer is in, also when this client is gone.
        [reply, function, network = network_, failed = networkFailed_, done = std::move(done)] {
            reply->deleteLater();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const QByteArray body = reply->readAll();
            const int code = status.isValid() ? status.toInt() : 0;
            if (code == 0)
                *failed = true;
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
            done({std::nullopt, false, code});
        });
}

} // namespace thrumlet
