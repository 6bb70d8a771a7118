// SPDX-License-Identifier: MIT
#include "server_process.h"

#include "patience.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace thrumlet::testing {

using namespace Qt::StringLiterals;

namespace {
// The same key goes to the server's command line and into settings(), so clients present what the
// server was started with.
const QString key = u"model-test-key"_s;
}

LocalServer::LocalServer() {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system pick a free port, so the real one has to be read from what the server
    // prints.
    process_.start(QString::fromUtf8(THRUMLET_SERVER_BINARY),
                   {u"--listen"_s, u"127.0.0.1:0"_s, u"--data"_s, data_.path(), u"--key"_s, key,
                    u"--threads"_s, u"2"_s});
    // "thrumlet-server listening on 127.0.0.1:PORT (store: sqlite)"
    static const QRegularExpression listening(u"listening on 127\\.0\\.0\\.1:(\\d+)"_s);
    const QDeadlineTimer deadline(patient(10000));
    while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
        process_.waitForReadyRead(100);
        // Output is gathered before matching because one line may arrive in several reads.
        output += QString::fromUtf8(process_.readAll());
        if (const auto match = listening.match(output); match.hasMatch()) {
            port_ = match.captured(1).toInt();
            return;
        }
    }
}

// The server gets five seconds to end by itself before it is killed. process_ is destroyed before
// data_, so the directory outlives the process object.
LocalServer::~LocalServer() {
    process_.terminate();
    if (!process_.waitForFinished(5000))
        process_.kill();
}

QString LocalServer::log() {
    output += QString::fromUtf8(process_.readAll());
    return output;
}

BackendSettings LocalServer::settings() const {
    return {u"http://127.0.0.1:%1"_s.arg(port_), key};
}

} // namespace thrumlet::testing
