// SPDX-License-Identifier: MIT
#pragma once
// One websocket to a message broker, spoken in that broker's own protocol: thrumlet-server
// (Phoenix channels), mosquitto (MQTT 3.1.1 over websockets) or nginx with nchan. The load
// modes drive all three through this, so they are measured by the same code.

// clang-format off
#include <utility> // first: Boost 1.74's awaitable.hpp uses std::exchange without it
// clang-format on

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <memory>
#include <optional>
#include <string>

namespace bench {

enum class Broker { thrumlet, mosquitto, nchan };

std::optional<Broker> brokerNamed(const std::string& name);

struct BrokerAddress {
    Broker broker = Broker::thrumlet;
    unsigned short port = 0;
    std::string key; // thrumlet's publishable key
};

class BrokerSocket {
public:
    using Socket = boost::beast::websocket::stream<boost::beast::tcp_stream>;

    // Connects from the source address and subscribes to the topic; returns once the broker
    // has confirmed the subscription. A publisher of nchan opens the publishing location.
    static boost::asio::awaitable<std::unique_ptr<BrokerSocket>>
    open(const BrokerAddress& address, const std::string& from, const std::string& topic,
         const std::string& clientId, bool publisher = false);

    boost::asio::awaitable<void> publish(const std::string& body);
    // The broker's own keep-alive: a channel heartbeat, an MQTT PINGREQ, a websocket ping.
    boost::asio::awaitable<void> keepAlive();
    // The next message body published to the topic; replies and pings are skipped. With
    // untilKeepAliveAnswer, returns an empty string at the keep-alive's answer instead (nchan
    // answers inside the websocket layer, so it returns at once).
    boost::asio::awaitable<std::string> next(bool untilKeepAliveAnswer = false);
    void close();

private:
    BrokerSocket(Broker broker, std::unique_ptr<Socket> socket, std::string topic);
    // One complete MQTT packet from the read bytes, if there is one.
    std::optional<std::string> takeMqttPacket();

    Broker broker_;
    std::unique_ptr<Socket> socket_;
    std::string topic_;
    std::string mqttBytes_;
    int ref_ = 1;
};

} // namespace bench
