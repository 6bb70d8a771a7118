// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace thrumlet {

// localhost, or an address of this computer's loopback network.
bool isLoopbackHost(const QString& host);

// Where the backend lives and the publishable key it expects; fixed for the run.
struct BackendSettings {
    QString supabaseURL;
    QString supabaseKey;
    // A PEM file of CA certificates trusted for this backend besides the system store (a
    // private CA or a self-signed server); empty for none.
    QString caFile = {};

    // The build-time defaults.
    static BackendSettings defaults();
    // `fallback` overridden by the "url=", "key=" and "ca=" lines of the file at `path`. A missing
    // file is no problem; an unreadable one or any other line is reported in one line through
    // `report` and leaves `fallback` untouched.
    static BackendSettings load(const QString& path, const BackendSettings& fallback,
                                const std::function<void(const QString&)>& report);

    // Writes the three lines that load() reads, replacing the file at `path` in one step (a
    // reader sees the old file or the new one, never a part). False with a reason on failure.
    static bool save(const QString& path, const BackendSettings& settings, QString* problem);

    // wss:// for an https:// base, ws:// for an http:// base on a loopback host, else nothing.
    std::optional<QUrl> websocketURL() const;
    // The remote-procedure endpoint of `function`, under the same rule for the base.
    std::optional<QUrl> rpcURL(const QString& function) const;
    // The system's TLS settings plus the certificates of caFile.
    QSslConfiguration tlsConfiguration() const;
};

// Line breaks, NUL and the other C0 and C1 controls.
bool hasControlCharacter(const QString& text);

// A ca= file is read only when it is one readable regular file of at most this size.
constexpr qint64 maxCaFileBytes = 1024 * 1024;
// The PEM certificates of the file at `path`, or nothing with the reason in `problem`. A path
// is never read as a pattern or a directory: one with a NUL or a missing file would have Qt
// walk whole directory trees.
std::optional<QList<QSslCertificate>> readCaFile(const QString& path, QString* problem);

} // namespace thrumlet
