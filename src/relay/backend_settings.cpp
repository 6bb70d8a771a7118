// SPDX-License-Identifier: MIT
#include "relay/backend_settings.h"

#include "relay/backend_conf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSaveFile>
#include <QSslCertificate>
#include <algorithm>

namespace thrumlet {

using namespace Qt::StringLiterals;

// Loads, checks and saves the backend's settings, and derives from them the websocket and remote
// call addresses and the TLS configuration. Both addresses go through usableBase, so a base that
// breaks its rule yields no URL at all. readCaFile serves twice: load uses it to drop an unusable
// caFile early, and tlsConfiguration reads the file again whenever a configuration is built.
bool isLoopbackHost(const QString& host) {
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses literal addresses and looks up no names, so any host name other than
    // localhost gives a null address and is not loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

namespace {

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

bool hasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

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
    BackendSettings settings = conf.settings;
    // Softer than a bad line: only the CA file is dropped, while the url and key that were read
    // stay in force. The path may also come from the fallback.
    if (QString problem; !settings.caFile.isEmpty() && !readCaFile(settings.caFile, &problem)) {
        report(QCoreApplication::translate("thrumlet", "backend.conf: %1 (ca=); only the "
                                                       "system's certificates are trusted")
                   .arg(problem));
        settings.caFile.clear();
    }
    return settings;
}

bool BackendSettings::save(const QString& path, const BackendSettings& settings, QString* problem) {
    // A line break inside a value would be read back as a line of its own.
    for (const QString* value : {&settings.supabaseURL, &settings.supabaseKey, &settings.caFile})
        if (hasControlCharacter(*value)) {
            *problem = QCoreApplication::translate("thrumlet", "a value holds a control character");
            return false;
        }
    // The result is not checked here; if the directory cannot be made, opening the file below
    // fails and gives the reason.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    QByteArray text = "# Written by thrumlet --backend\nurl=" + settings.supabaseURL.toUtf8() +
                      "\nkey=" + settings.supabaseKey.toUtf8() + "\n";
    // Without a ca= line, load keeps the caFile of its fallback.
    if (!settings.caFile.isEmpty())
        text += "ca=" + settings.caFile.toUtf8() + "\n";
    // The order matters: commit runs only after the full text was written. A QSaveFile that is
    // destroyed uncommitted discards its temporary file and leaves the old one in place.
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
    QString problem;
    // The file may have changed or gone since load accepted it. The reason is not reported here;
    // the default configuration is used instead.
    const auto own = readCaFile(caFile, &problem);
    if (!own)
        return configuration;
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    configuration.setCaCertificates(system + *own);
    return configuration;
}

std::optional<QList<QSslCertificate>> readCaFile(const QString& path, QString* problem) {
    // For messages only: each control character becomes a question mark, so a path with a line
    // break still prints on one line.
    const auto shown = [&] {
        QString printable = path;
        for (QChar& c : printable)
            if (c.category() == QChar::Other_Control)
                c = u'?';
        return printable;
    };
    // Comes before any file access, so such a path never reaches the file system calls below.
    if (hasControlCharacter(path)) {
        *problem =
            QCoreApplication::translate("thrumlet", "%1 holds a control character").arg(shown());
        return std::nullopt;
    }
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        *problem = QCoreApplication::translate("thrumlet", "%1 is not a file").arg(path);
        return std::nullopt;
    }
    // A file of exactly 1048576 bytes still passes; the message gives the limit as 1024 KiB.
    if (info.size() > maxCaFileBytes) {
        *problem = QCoreApplication::translate("thrumlet", "%1 is larger than %2 KiB")
                       .arg(path)
                       .arg(maxCaFileBytes / 1024);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QCoreApplication::translate("thrumlet", "cannot read %1 (%2)")
                       .arg(path, file.errorString());
        return std::nullopt;
    }
    // Read with a bound of its own: the file may have grown since it was looked at.
    QList<QSslCertificate> certificates =
        QSslCertificate::fromData(file.read(maxCaFileBytes), QSsl::Pem);
    if (certificates.isEmpty()) {
        *problem = QCoreApplication::translate("thrumlet", "no PEM certificate in %1").arg(path);
        return std::nullopt;
    }
    return certificates;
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
    // Percent-encoding keeps a character such as & or # in the key from ending the apikey
    // parameter.
    return validURL(url + u"/realtime/v1/websocket?apikey="_s +
                    QString::fromLatin1(QUrl::toPercentEncoding(supabaseKey)) + u"&vsn=1.0.0"_s);
}

std::optional<QUrl> BackendSettings::rpcURL(const QString& function) const {
    const auto base = usableBase(supabaseURL);
    if (!base)
        return std::nullopt;
    // The encoding covers slashes too, so the function name stays a single path segment.
    return validURL(*base + u"/rest/v1/rpc/"_s +
                    QString::fromLatin1(QUrl::toPercentEncoding(function)));
}

} // namespace thrumlet
