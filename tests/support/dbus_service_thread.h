// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QThread>
#include <atomic>

namespace thrumlet::testing {

// Offers a stand-in D-Bus service (a QDBusVirtualObject made from the bus connection) on a
// thread of its own, since the code under test calls services with blocking calls.
template <class Fake> class DBusServiceThread final : public QThread {
public:
    DBusServiceThread(QString address, QString service, QString path)
        : address_(std::move(address)), service_(std::move(service)), path_(std::move(path)) {}
    ~DBusServiceThread() override {
        quit();
        wait();
    }

    // Set while the service is on the bus.
    std::atomic<Fake*> fake{nullptr};

    void run() override {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, service_);
        Fake offered(bus);
        if (bus.registerVirtualObject(path_, &offered) && bus.registerService(service_))
            fake = &offered;
        exec();
        fake = nullptr;
        bus.unregisterService(service_);
        bus.unregisterObject(path_);
        QDBusConnection::disconnectFromBus(service_);
    }

private:
    QString address_, service_, path_;
};

} // namespace thrumlet::testing
