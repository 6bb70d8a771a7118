// SPDX-License-Identifier: MIT
#include "relay/backend_probe.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTimer>
#include <QWebSocket>
#include <memory>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

using Outcome = BackendProbeResult::Outcome;

// Tries a backend in stages: the address rule, then an HTTP call, and a websocket only after a 2xx
// answer. Each stage either starts the next or ends in Probe::finish, which reports through done
// at most once. The Probe owns the network manager and the socket, and the handle given to the
// caller is what keeps it alive.
QString sslReasons(const QList<QSslError>& errors) {
    QStringList reasons;
    for (const QSslError& error : errors)
        reasons.append(error.errorString());
    return reasons.join(u"; "_s);
}

// The handlers capture a bare this. Their context objects are the socket and the reply, which
// belongs to the network manager, so destroying the Probe also drops its connections and pending
// timers.
struct Probe {
    BackendSettings settings;
    std::chrono::milliseconds timeout;
    std::function<void(BackendProbeResult)> done;
    QNetworkAccessManager network;
    QWebSocket socket;
    QList<QSslError> sslErrors;
    bool finished = false;

    void finish(Outcome outcome, QString detail) {
        // Several endings can compete: the time-out timer still fires after a successful
        // handshake, for instance. The first one wins and the rest stop here.
        if (finished)
            return;
        finished = true;
        // Disconnected before the abort, so that signals raised by closing the socket no longer
        // reach the handlers.
        QObject::disconnect(&socket, nullptr, nullptr, nullptr);
        socket.abort();
        done({outcome, std::move(detail)});
    }

    void call() {
        // The dereference relies on probeBackend having checked that the same settings yield this
        // URL.
        QNetworkRequest request(*settings.rpcURL(u"has_push"_s));
        request.setRawHeader("apikey", settings.supabaseKey.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        request.setTransferTimeout(static_cast<int>(timeout.count()));
        request.setSslConfiguration(settings.tlsConfiguration());
        const QJsonObject parameters{{u"p_code"_s, u"BACKENDCHECK"_s},
                                     {u"p_me"_s, u"backend-check"_s}};
        QNetworkReply* reply =
            network.post(request, QJsonDocument(parameters).toJson(QJsonDocument::Compact));
        // The errors are only noted, not ignored, so Qt goes on to fail the request. The list is
        // kept for the message built in the finished handler.
        QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                         [this](const QList<QSslError>& errors) { sslErrors = errors; });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            reply->deleteLater();
            // Without an HTTP response the attribute is invalid and converts to 0, so a status of
            // 0 below means that no answer arrived.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QString host = reply->url().host();
            // Tested before the status: a failed handshake also has status 0 and would otherwise
            // be reported as unreachable.
            if (!sslErrors.isEmpty() || reply->error() == QNetworkReply::SslHandshakeFailedError)
                return finish(Outcome::tls, u"the TLS certificate of %1 is not trusted (%2)"_s.arg(
                                                host, sslErrors.isEmpty() ? reply->errorString()
                                                                          : sslReasons(sslErrors)));
            if (status == 401 || status == 403)
                return finish(Outcome::wrongKey,
                              u"%1 refused the key (HTTP %2)"_s.arg(host).arg(status));
            if (status >= 200 && status <= 299)
                return openSocket();
            if (status != 0)
                return finish(
                    Outcome::refused,
                    u"%1 answered HTTP %2: no Thrumlet backend at this address?"_s.arg(host).arg(
                        status));
            finish(Outcome::unreachable, u"cannot reach %1 (%2)"_s.arg(host, reply->errorString()));
        });
    }

    void openSocket() {
        // The same TLS configuration as the HTTP call, so a private CA counts for both.
        socket.setSslConfiguration(settings.tlsConfiguration());
        QObject::connect(&socket, &QWebSocket::connected, &socket,
                         [this] { finish(Outcome::usable, {}); });
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                         &socket, [this](QAbstractSocket::SocketError) {
                             finish(Outcome::refused,
                                    u"the realtime endpoint did not take the websocket (%1)"_s.arg(
                                        socket.errorString()));
                         });
        // QWebSocket has no connect time-out of its own.
        QTimer::singleShot(timeout, &socket, [this] {
            // The division drops the fraction: a time-out of 2500 ms is shown as 2 s.
            finish(Outcome::unreachable,
                   u"no websocket answer from %1 within %2 s"_s.arg(settings.websocketURL()->host())
                       .arg(timeout.count() / 1000));
        });
        socket.open(*settings.websocketURL());
    }
};

} // namespace

// Returned as shared_ptr<void>, the handle hides the Probe type but still runs its destructor when
// the last copy goes.
std::shared_ptr<void> probeBackend(const BackendSettings& settings,
                                   std::chrono::milliseconds timeout,
                                   std::function<void(BackendProbeResult)> done) {
    // Brought up on this thread: left to the network thread, the TLS backend's lazy start
    // deadlocked with the process's exit.
    QSslSocket::supportsSsl();
    auto probe = std::make_shared<Probe>();
    probe->settings = settings;
    probe->timeout = timeout;
    probe->done = std::move(done);
    if (!settings.websocketURL() || !settings.rpcURL(u"has_push"_s)) {
        // Deferred to the event loop so that the caller holds the handle before done runs. The
        // lambda takes a raw pointer because a shared one would keep the probe alive after the
        // handle is dropped; with the socket as context, dropping it cancels the timer.
        QTimer::singleShot(0, &probe->socket, [raw = probe.get()] {
            raw->finish(Outcome::notAllowed,
                        u"%1 is not a backend address the app uses: https:// is needed "
                        "(http:// only for this computer: localhost, 127.0.0.1, ::1)"_s.arg(
                            raw->settings.supabaseURL));
        });
        return probe;
    }
    probe->call();
    return probe;
}

} // namespace thrumlet
