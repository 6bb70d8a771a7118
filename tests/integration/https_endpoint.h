// SPDX-License-Identifier: MIT
#pragma once
// An HTTPS endpoint on 127.0.0.1 that keeps the bodies posted to it and answers 204.
#include <QList>
#include <QSslServer>
#include <string>

namespace thrumlet::testing {

class HttpsEndpoint {
public:
    HttpsEndpoint(const std::string& chainFile, const std::string& keyFile);

    std::string url(const std::string& path) const;
    const QList<QByteArray>& bodies() const { return bodies_; }
    // Requests whose answer has gone out.
    int answered() const { return answered_; }

private:
    void serve(QSslSocket* socket);

    QSslServer server_;
    QList<QByteArray> bodies_;
    int answered_ = 0;
};

} // namespace thrumlet::testing
