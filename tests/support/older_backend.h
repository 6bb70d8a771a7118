// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <list>
#include <memory>

class QTcpSocket;

namespace thrumlet::testing {

// A backend from before some remote calls existed: a proxy on loopback in front of a real
// server that answers those calls as PostgREST answers for a function it lacks, and passes
// everything else (other calls, the websocket) through unchanged.
class OlderBackend : public QObject {
public:
    OlderBackend(quint16 serverPort, QStringList missingFunctions);
    ~OlderBackend() override;

    quint16 port() const { return listener_.serverPort(); }
    // How often each kind of missing call was refused so far.
    int refused(const QString& function) const;

private:
    struct Link;
    void accept();
    void fromClient(Link& link);
    void close(Link& link);

    quint16 serverPort_;
    QStringList missing_;
    QTcpServer listener_;
    std::list<std::unique_ptr<Link>> links_;
    QStringList refusals_;
};

} // namespace thrumlet::testing
