// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTcpServer>
#include <chrono>
#include <list>
#include <memory>

class QTcpSocket;

namespace thrumlet::testing {

// A TCP proxy on loopback between clients and one server port, with faults on command: the
// path a laptop's connection takes, which can go silent, slow down or break.
class FaultProxy : public QObject {
public:
    explicit FaultProxy(quint16 serverPort);
    ~FaultProxy() override;

    quint16 port() const { return listener_.serverPort(); }
    int accepted() const { return accepted_; }

    // New connections pass bytes both ways again. Silenced ones stay silent: that path is gone.
    void pass();
    // Every connection, open or new, goes silent: bytes are taken and dropped, nothing closes,
    // as when the computer sleeps, the network changes or a NAT forgets the connection.
    void blackhole();
    // Bytes wait this long before they go on, from now on.
    void delay(std::chrono::milliseconds by);
    // Every open connection is reset at both ends; new ones pass as before.
    void reset();

private:
    struct Link;
    void accept();
    void forward(Link& link, QTcpSocket& from, QTcpSocket& to);
    void close(Link& link);

    quint16 serverPort_;
    QTcpServer listener_;
    std::list<std::unique_ptr<Link>> links_;
    bool silent_ = false;
    std::chrono::milliseconds delay_{0};
    int accepted_ = 0;
};

} // namespace thrumlet::testing
