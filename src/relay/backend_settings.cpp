// SPDX-License-Identifier: MIT
#include "relay/backend_settings.h"

#include "relay/backend_conf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSaveFile>
#include <QSslCertificate>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Plain http would expose the key on the wire, so it is only for a server on this machine.
std::optional<QString> usableBase(const QString& supabaseURL) {
    const QUrl base(supabaseURL, QUrl::StrictMode);
    if (!base.isValid() || base.host().isEmpty() || base.hasQuery() || base.hasFragment())
        return std::nullopt;
    if (base.scheme() == u"https" && supabaseURL.startsWith(u"https://"))
        return supabaseURL;
    if (base.scheme() == u"http" && supabaseURL.startsWith(u"http://") &&
        isLoopbackHost(base.host()))
        return supabaseURL;
    return std::nullopt;
}

std::optional<QUrl> validURL(const QString& text) {
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

BackendSettings BackendSettings::defaults() {
    return {QStringLiteral(THRUMLET_DEFAULT_BACKEND_URL),
            QStringLiteral(THRUMLET_DEFAULT_BACKEND_KEY)};
}

BackendSettings BackendSettings::load(const QString& path, const BackendSettings& fallback,
                                      const std::function<void(const QString&)>& report) {
    QFile file(path);
    if (!file.exists())
        return fallback;
    if (!file.open(QIODevice::ReadOnly)) {
        report(u"backend.conf: cannot read %1 (%2); using the built-in backend"_s.arg(
            path, file.errorString()));
        return fallback;
    }
    const BackendConf conf = parseBackendConf(file.readAll(), fallback);
    if (conf.badLine != 0) {
        // The line itself is not shown: it may hold the key.
        report(u"backend.conf: line %1 of %2 is not url=, key= or ca=; using the built-in "
               "backend"_s.arg(conf.badLine)
                   .arg(path));
        return fallback;
    }
    const BackendSettings& settings = conf.settings;
    if (!settings.caFile.isEmpty() && QSslCertificate::fromPath(settings.caFile).isEmpty())
        report(u"backend.conf: no PEM certificate in %1 (ca=); only the system's are trusted"_s.arg(
            settings.caFile));
    return settings;
}

bool BackendSettings::save(const QString& path, const BackendSettings& settings, QString* problem) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    QByteArray text = "# Written by thrumlet --backend\nurl=" + settings.supabaseURL.toUtf8() +
                      "\nkey=" + settings.supabaseKey.toUtf8() + "\n";
    if (!settings.caFile.isEmpty())
        text += "ca=" + settings.caFile.toUtf8() + "\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        *problem = file.errorString();
        return false;
    }
    return true;
}

QSslConfiguration BackendSettings::tlsConfiguration() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (caFile.isEmpty())
        return configuration;
    // Naming certificates turns off Qt's on-demand use of the system store, so the system's
    // certificates are named too. They are read only then: parsed, the whole store takes
    // about a megabyte, and it does not change under a running program.
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    configuration.setCaCertificates(system + QSslCertificate::fromPath(caFile));
    return configuration;
}

std::optional<QUrl> BackendSettings::websocketURL() const {
    const auto base = usableBase(supabaseURL);
    if (!base)
        return std::nullopt;
    QString url = *base;
    if (url.startsWith(u"https://"))
        url.replace(0, 8, u"wss://"_s);
    else
        url.replace(0, 7, u"ws://"_s);
    return validURL(url + u"/realtime/v1/websocket?apikey="_s +
                    QString::fromLatin1(QUrl::toPercentEncoding(supabaseKey)) + u"&vsn=1.0.0"_s);
}

std::optional<QUrl> BackendSettings::rpcURL(const QString& function) const {
    const auto base = usableBase(supabaseURL);
    if (!base)
        return std::nullopt;
    return validURL(*base + u"/rest/v1/rpc/"_s +
                    QString::fromLatin1(QUrl::toPercentEncoding(function)));
}

} // namespace thrumlet
