// SPDX-License-Identifier: MIT
// Relays that follow the computer: stand-ins of logind and NetworkManager on a private bus
// set up like the system bus tell of a wake-up and a new network, and every relay checks its
// connection through a fault proxy to a real thrumlet-server.
#include "connection_states.h"
#include "fault_proxy.h"
#include "patience.h"
#include "platform/linux/connectivity_watch.h"
#include "relay/relay.h"
#include "scripted_backend.h"
#include "server_process.h"
#include "server_test_support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A bus of the system's kind (its own type, socket and policy) that only this test uses.
class PrivateSystemBus {
public:
    PrivateSystemBus() {
        const QString config = directory_.filePath(u"system.conf"_s);
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(
            u"<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
            "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>system</type><listen>unix:path=%1</listen>"
            "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
            "<allow own=\"*\"/><allow send_type=\"signal\"/><allow send_type=\"method_call\"/>"
            "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
            "</policy></busconfig>\n"_s.arg(directory_.filePath(u"bus"_s))
                .toUtf8());
        file.close();
        daemon_.start(u"dbus-daemon"_s,
                      {u"--config-file"_s, config, u"--nofork"_s, u"--print-address=1"_s});
        if (daemon_.waitForReadyRead(patient(10000)))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateSystemBus() {
        daemon_.terminate();
        daemon_.waitForFinished();
    }
    const QString& address() const { return address_; }

private:
    QTemporaryDir directory_;
    QProcess daemon_;
    QString address_;
};

// One service of the system on the bus: it owns the well-known name and sends its signals.
class StandIn {
public:
    StandIn(const QString& address, const QString& name)
        : bus_(QDBusConnection::connectToBus(address, name)), name_(name) {
        registered_ = bus_.registerService(name);
    }
    ~StandIn() { QDBusConnection::disconnectFromBus(name_); }
    bool registered() const { return registered_; }
    void signal(const QString& path, const QString& interface, const QString& member,
                const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createSignal(path, interface, member);
        message.setArguments(arguments);
        bus_.send(message);
    }

private:
    QDBusConnection bus_;
    QString name_;
    bool registered_ = false;
};

// Waits that only a check cuts short: heartbeats and retries far beyond the test's bounds.
constexpr RelayTimings slow{.heartbeat = 60s,
                            .reconnect = 30s,
                            .requestTimeout = 5s,
                            .heartbeatReply = 10s,
                            .reconnectLongest = 60s,
                            .checkReply = 300ms};

class ConnectivityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(logind.registered());
        ASSERT_TRUE(networkManager.registered());
        settings = {u"http://127.0.0.1:%1"_s.arg(proxy.port()),
                    QString::fromStdString(server::testing::key)};
        const QString address = bus.address();
        factory = relaysFollowingConnectivity(networkRelays(slow), [address] {
            return QDBusConnection::connectToBus(address, u"watched"_s);
        });
        for (const QString& code : {u"WAKEUP"_s, u"ROUTES"_s}) {
            auto relay = factory(u"device-"_s + code, settings);
            relay->onStatus = [this, code](const ConnectionState& state) {
                statuses[code].append(state);
            };
            relay->connect(code);
            relays.push_back(relay);
        }
        ASSERT_TRUE(waitFor(
            [&] {
                return std::all_of(relays.begin(), relays.end(),
                                   [](const auto& relay) { return relay->joined(); });
            },
            patient(5000)));
    }
    void TearDown() override {
        for (const auto& relay : relays)
            relay->connect(QString());
        spin(50);
        relays.clear();
        QDBusConnection::disconnectFromBus(u"watched"_s);
    }

    // How long until every relay has reported more and is connected again, after `told`.
    std::optional<qint64> untilReconnected(const std::function<void()>& told) {
        QMap<QString, qsizetype> reported;
        for (auto it = statuses.begin(); it != statuses.end(); ++it)
            reported[it.key()] = it->size();
        QElapsedTimer clock;
        clock.start();
        told();
        if (!waitFor(
                [&] {
                    for (auto it = statuses.begin(); it != statuses.end(); ++it)
                        if (it->size() <= reported[it.key()] || it->last() != connected)
                            return false;
                    return true;
                },
                patient(5000)))
            return std::nullopt;
        return clock.elapsed();
    }

    PrivateSystemBus bus;
    StandIn logind{bus.address(), u"org.freedesktop.login1"_s};
    StandIn networkManager{bus.address(), u"org.freedesktop.NetworkManager"_s};
    server::testing::TempDirectory data;
    server::ServerProcess server{{"--data", data.path()}};
    FaultProxy proxy{server.port()};
    // Holds the watch as long as the relays it checks.
    BackendSettings settings;
    RelayFactory factory;
    std::vector<std::shared_ptr<Relay>> relays;
    QMap<QString, ConnectionStateList> statuses;
};

} // namespace

// The connections died while the computer slept; the retry would come only in half a minute.
TEST_F(ConnectivityTest, WakingUpReconnectsAtOnce) {
    proxy.reset();
    ASSERT_TRUE(waitFor(
        [&] {
            return statuses[u"WAKEUP"_s].last() == offline &&
                   statuses[u"ROUTES"_s].last() == offline;
        },
        patient(5000)));
    logind.signal(u"/org/freedesktop/login1"_s, u"org.freedesktop.login1.Manager"_s,
                  u"PrepareForSleep"_s, {true});
    spin(200);
    EXPECT_EQ(statuses[u"WAKEUP"_s].last(), offline) << "going to sleep changes nothing";
    const auto after = untilReconnected([&] {
        logind.signal(u"/org/freedesktop/login1"_s, u"org.freedesktop.login1.Manager"_s,
                      u"PrepareForSleep"_s, {false});
    });
    ASSERT_TRUE(after) << ::testing::PrintToString(statuses[u"WAKEUP"_s]);
    EXPECT_LT(*after, patient(1000));
}

// The old path went silent with the old network; the app still believes it is connected.
TEST_F(ConnectivityTest, ANewNetworkRouteReplacesDeadConnectionsAndKeepsLiveOnes) {
    networkManager.signal(
        u"/org/freedesktop/NetworkManager"_s, u"org.freedesktop.DBus.Properties"_s,
        u"PropertiesChanged"_s,
        {u"org.freedesktop.NetworkManager"_s, QVariantMap{{u"State"_s, 70u}}, QStringList()});
    spin(patient(1000));
    EXPECT_EQ(statuses[u"ROUTES"_s], (ConnectionStateList{connecting, connected}))
        << "a connection that answers the check stays";
    const int accepted = proxy.accepted();

    proxy.blackhole();
    proxy.pass();
    const auto after = untilReconnected([&] {
        networkManager.signal(
            u"/org/freedesktop/NetworkManager"_s, u"org.freedesktop.DBus.Properties"_s,
            u"PropertiesChanged"_s,
            {u"org.freedesktop.NetworkManager"_s,
             QVariantMap{{u"PrimaryConnection"_s,
                          QVariant::fromValue(QDBusObjectPath(
                              u"/org/freedesktop/NetworkManager/ActiveConnection/2"_s))}},
             QStringList()});
    });
    ASSERT_TRUE(after) << ::testing::PrintToString(statuses[u"ROUTES"_s]);
    EXPECT_LT(*after, patient(1000));
    EXPECT_GE(proxy.accepted(), accepted + 2) << "new connections on the new path";
}
