// SPDX-License-Identifier: MIT
#include "broker_client.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace bench {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using net::use_awaitable;

// MQTT 3.1.1 packets, only the few a QoS 0 subscriber and publisher need.
std::string remainingLength(std::size_t size) {
    // Seven bits go into each byte, lowest first, and the high bit says that another byte follows:
    // 321 gives 65 with the high bit set (0xC1), then 2. The loop tests at its end so that an
    // empty body still gets its one zero byte.
    std::string out;
    do {
        auto digit = static_cast<unsigned char>(size % 128);
        size /= 128;
        if (size > 0)
            digit |= 0x80;
        out += static_cast<char>(digit);
    } while (size > 0);
    return out;
}

// Two length bytes, high byte first, then the text. Text beyond 65535 bytes does not fit, as the
// higher bits of its size are cut off.
std::string mqttString(const std::string& text) {
    std::string out{static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xff)};
    return out + text;
}

// The length counts the body alone, not the type byte or itself; takeMqttPacket() relies on this
// to find where a packet ends.
std::string mqttPacket(unsigned char type, const std::string& body) {
    return static_cast<char>(type) + remainingLength(body.size()) + body;
}

// The constants for sending are whole first bytes, flags included; those for receiving are the
// bare type that next() gets by shifting the first byte right by four, so 0xd0 is compared as 13.
constexpr unsigned char mqttConnect = 0x10, mqttConnack = 2, mqttPublish = 0x30,
                        mqttPublishType = 3, mqttSubscribe = 0x82, mqttSuback = 9,
                        mqttPingreq = 0xc0, mqttPingresp = 13;

std::string mqttConnectPacket(const std::string& clientId) {
    // Protocol level 4, a clean session, keep-alive 60 s.
    const std::string header{'\x04', '\x02', '\x00', '\x3c'};
    return mqttPacket(mqttConnect, mqttString("MQTT") + header + mqttString(clientId));
}

std::string mqttSubscribePacket(const std::string& topic) {
    // Built from single characters because a string literal would end at its zero byte.
    const std::string packetId{'\x00', '\x01'};
    // The last byte asks for QoS 0. Deliveries then carry no packet identifier, and next() depends
    // on that when it cuts out the body.
    return mqttPacket(mqttSubscribe, packetId + mqttString(topic) + '\0');
}

std::string phoenixFrame(const std::string& topic, const char* event, nlohmann::json payload,
                         int ref) {
    return nlohmann::json{
        {"topic", topic}, {"event", event}, {"payload", std::move(payload)}, {"ref", ref}}
        .dump();
}

// The join takes ref 0, which later frames don't reuse: publish() and keepAlive() increment ref_
// from 1 first, so theirs start at 2.
std::string joinFrame(const std::string& topic, const std::string& key) {
    nlohmann::json config{{"broadcast", {{"self", false}}}, {"presence", {{"key", key}}}};
    return phoenixFrame(topic, "phx_join", {{"config", config}}, 0);
}

// The body sits in the inner payload under "m". next() doesn't unwrap it, so a receiver gets the
// whole JSON frame and must search it.
std::string broadcastFrame(const std::string& topic, const std::string& body, int ref) {
    return phoenixFrame(topic, "broadcast",
                        {{"type", "broadcast"}, {"event", "bench"}, {"payload", {{"m", body}}}},
                        ref);
}

// The explicit object() matters: a plain {} would be sent as null.
std::string heartbeatFrame(int ref) {
    return phoenixFrame("phoenix", "heartbeat", nlohmann::json::object(), ref);
}

// Only nchan names the topic in the path; the other two learn it from frames sent after the
// upgrade. Key and topic go in unescaped, so they must already be fit for a URL.
std::string target(const BrokerAddress& address, const std::string& topic, bool publisher) {
    switch (address.broker) {
    case Broker::thrumlet:
        return "/realtime/v1/websocket?apikey=" + address.key + "&vsn=1.0.0";
    case Broker::mosquitto:
        return "/mqtt";
    case Broker::nchan:
        return (publisher ? "/pub/" : "/sub/") + topic;
    }
    return "/";
}

} // namespace

std::optional<Broker> brokerNamed(const std::string& name) {
    if (name == "thrumlet")
        return Broker::thrumlet;
    if (name == "mosquitto")
        return Broker::mosquitto;
    if (name == "nchan")
        return Broker::nchan;
    return std::nullopt;
}

BrokerSocket::BrokerSocket(Broker broker, std::unique_ptr<Socket> socket, std::string topic)
    : broker_(broker), socket_(std::move(socket)), topic_(std::move(topic)) {}

net::awaitable<std::unique_ptr<BrokerSocket>>
BrokerSocket::open(const BrokerAddress& address, const std::string& from, const std::string& topic,
                   const std::string& clientId, bool publisher) {
    auto executor = co_await net::this_coro::executor;
    tcp::socket raw(executor);
    // Opened by hand because bind() has to come before connecting. The source must be an IPv4
    // address; port 0 lets the kernel pick one. Several source addresses allow more sockets to one
    // broker port than a single address has ports.
    raw.open(tcp::v4());
    raw.bind(tcp::endpoint(net::ip::make_address(from), 0));
    co_await raw.async_connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), address.port),
                               use_awaitable);
    // Small frames leave at once instead of waiting for earlier data to be acknowledged, which
    // would distort the latencies.
    raw.set_option(tcp::no_delay(true));
    auto socket = std::make_unique<Socket>(std::move(raw));
    if (address.broker == Broker::mosquitto) {
        // Both must be set before the handshake and the first write: the decorator edits the
        // upgrade request, and MQTT's bytes are not the UTF-8 that text frames require.
        socket->set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
            request.set(http::field::sec_websocket_protocol, "mqtt");
        }));
        socket->binary(true);
    }
    co_await socket->async_handshake("127.0.0.1", target(address, topic, publisher), use_awaitable);
    // The constructor is private, so make_unique can't reach it. The prefixed topic is the one
    // that both the join and later broadcasts use.
    std::unique_ptr<BrokerSocket> opened(
        new BrokerSocket(address.broker, std::move(socket),
                         address.broker == Broker::thrumlet ? "realtime:" + topic : topic));
    auto& ws = *opened->socket_;
    // Frames are built outside co_await: g++ 12 mishandles braced lists and literals there.
    switch (address.broker) {
    case Broker::thrumlet: {
        const std::string join = joinFrame(opened->topic_, clientId);
        co_await ws.async_write(net::buffer(join), use_awaitable);
        beast::flat_buffer buffer;
        co_await ws.async_read(buffer, use_awaitable);
        // The first frame to arrive is taken as the join's answer and searched as text, not
        // parsed.
        if (beast::buffers_to_string(buffer.data()).find("\"ok\"") == std::string::npos)
            throw std::runtime_error("join refused");
        break;
    }
    case Broker::mosquitto: {
        const std::string connect = mqttConnectPacket(clientId);
        co_await ws.async_write(net::buffer(connect), use_awaitable);
        // Each request waits for its answer before the next is sent, so next(true) needn't tell
        // the three kinds of answer apart.
        co_await opened->next(true); // CONNACK
        if (!publisher) {
            const std::string subscribe = mqttSubscribePacket(topic);
            co_await ws.async_write(net::buffer(subscribe), use_awaitable);
            co_await opened->next(true); // SUBACK
        }
        break;
    }
    case Broker::nchan:
        break; // the upgrade itself is the subscription
    }
    co_return opened;
}

// The frame is a local because the write only refers to its bytes, which must last until the write
// completes. Beast allows one write at a time per stream, so await this before another publish()
// or keepAlive().
net::awaitable<void> BrokerSocket::publish(const std::string& body) {
    std::string frame;
    switch (broker_) {
    case Broker::thrumlet:
        frame = broadcastFrame(topic_, body, ++ref_);
        break;
    case Broker::mosquitto:
        frame = mqttPacket(mqttPublish, mqttString(topic_) + body);
        break;
    case Broker::nchan:
        frame = body;
        break;
    }
    co_await socket_->async_write(net::buffer(frame), use_awaitable);
}

// Only sends; the answer is left for the caller to collect with next(true).
net::awaitable<void> BrokerSocket::keepAlive() {
    if (broker_ == Broker::nchan) {
        co_await socket_->async_ping({}, use_awaitable);
        co_return;
    }
    const std::string frame =
        broker_ == Broker::thrumlet ? heartbeatFrame(++ref_) : mqttPacket(mqttPingreq, "");
    co_await socket_->async_write(net::buffer(frame), use_awaitable);
}

// Leaves the bytes untouched unless a whole packet is there. For 0x30 0xC1 0x02 the length is 65 +
// (2 << 7) = 321 and ends at index 2, so 324 bytes are needed.
std::optional<std::string> BrokerSocket::takeMqttPacket() {
    std::size_t size = 0, shift = 0, at = 1;
    for (;; ++at, shift += 7) {
        if (at >= mqttBytes_.size() || at > 4)
            return std::nullopt;
        const auto digit = static_cast<unsigned char>(mqttBytes_[at]);
        size |= static_cast<std::size_t>(digit & 0x7f) << shift;
        if ((digit & 0x80) == 0)
            break;
    }
    if (mqttBytes_.size() < at + 1 + size)
        return std::nullopt;
    std::string packet = mqttBytes_.substr(0, at + 1 + size);
    // Bytes of following packets stay for the next call, since websocket frames need not line up
    // with MQTT packets.
    mqttBytes_.erase(0, packet.size());
    return packet;
}

net::awaitable<std::string> BrokerSocket::next(bool untilKeepAliveAnswer) {
    // Nothing is read here, so for nchan an answered keep-alive means only that the ping was
    // written.
    if (broker_ == Broker::nchan && untilKeepAliveAnswer)
        co_return std::string();
    beast::flat_buffer buffer;
    for (;;) {
        if (broker_ == Broker::mosquitto) {
            // Packets already buffered go first; otherwise one that shared a frame with another
            // would sit until more traffic came.
            while (auto packet = takeMqttPacket()) {
                const auto type = static_cast<unsigned char>((*packet)[0]) >> 4;
                if (type == mqttPublishType) {
                    // Steps over the length bytes to the topic's size. In 0x30 0x08 0x00 0x03
                    // "abchi!" the size is at index 2 and the body "hi!" at 2 + 2 + 3 = 7. A
                    // message that comes before an awaited answer ends the wait too.
                    std::size_t at = 1;
                    while (static_cast<unsigned char>((*packet)[at]) & 0x80)
                        ++at;
                    ++at;
                    const std::size_t topicSize =
                        (static_cast<std::size_t>(static_cast<unsigned char>((*packet)[at])) << 8) |
                        static_cast<unsigned char>((*packet)[at + 1]);
                    co_return packet->substr(at + 2 + topicSize);
                }
                if (untilKeepAliveAnswer &&
                    (type == mqttPingresp || type == mqttConnack || type == mqttSuback))
                    co_return std::string();
            }
        }
        // Reading appends to the buffer, so without this each frame would come with the earlier
        // ones in front.
        buffer.clear();
        co_await socket_->async_read(buffer, use_awaitable);
        std::string frame = beast::buffers_to_string(buffer.data());
        switch (broker_) {
        case Broker::thrumlet:
            // The text search expects JSON without spaces around the colon.
            if (frame.find("\"event\":\"broadcast\"") != std::string::npos)
                co_return frame;
            if (untilKeepAliveAnswer && frame.find("\"event\":\"phx_reply\"") != std::string::npos)
                co_return std::string();
            break;
        case Broker::mosquitto:
            mqttBytes_ += frame;
            break;
        case Broker::nchan:
            co_return frame;
        }
    }
}

// Drops the TCP connection without a websocket closing handshake, so it needs no co_await. Pending
// operations on the socket end with an error.
void BrokerSocket::close() {
    beast::error_code ignored;
    beast::get_lowest_layer(*socket_).socket().close(ignored);
}

} // namespace bench
