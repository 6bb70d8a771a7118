// SPDX-License-Identifier: MIT
#include "test_client.h"

#include "net/beast.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace thrumlet::server {

namespace {

// Gives tests a client side for HTTP and WebSocket traffic, and loopback endpoints that record
// requests or leave them unanswered. The HTTP helpers build a request and pass it to exchange,
// which runs its own io_context until the answer or a deadline; every client connection starts in
// connectFrom. WebSocketClient drives its io_context only inside read, so its state changes on the
// calling thread. RecordingEndpoint instead serves from a background thread and hands bodies over
// through a locked queue.
constexpr auto ioDeadline = std::chrono::seconds(10);

// From an IPv6 address the server is reached on ::1, else on 127.0.0.1.
tcp::socket connectFrom(net::io_context& io, unsigned short port, const std::string& fromAddress) {
    const auto from = net::ip::make_address(fromAddress);
    tcp::socket socket(io);
    socket.open(from.is_v6() ? tcp::v6() : tcp::v4());
    // Binding before connecting fixes the source address the server sees; port 0 lets the system
    // pick a free port.
    socket.bind(tcp::endpoint(from, 0));
    socket.connect(tcp::endpoint(net::ip::make_address(from.is_v6() ? "::1" : "127.0.0.1"), port));
    return socket;
}

// Returns a default HttpResult when the write or read fails or time runs out, so callers see a
// failure as an unset status and not as an exception. A failed connect still throws.
HttpResult exchange(unsigned short port, http::request<http::string_body> request,
                    const std::string& fromAddress) {
    net::io_context io;
    beast::tcp_stream stream(connectFrom(io, port, fromAddress));
    // Only fills a gap, so a test can send a Host of its own.
    if (request.find(http::field::host) == request.end())
        request.set(http::field::host, "127.0.0.1");
    request.prepare_payload();
    HttpResult result;
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    beast::error_code failure;
    // The stream's timeout acts on asynchronous operations only, which is why a one-shot exchange
    // uses callbacks. It is set once, so the write and the read share the ten seconds.
    stream.expires_after(ioDeadline);
    http::async_write(stream, request, [&](beast::error_code error, std::size_t) {
        if (error) {
            failure = error;
            return;
        }
        http::async_read(stream, buffer, response,
                         [&](beast::error_code readError, std::size_t) { failure = readError; });
    });
    io.run();
    if (!failure) {
        result.status = response.result_int();
        result.body = response.body();
        for (const auto& field : response)
            result.headers[std::string(field.name_string())] = std::string(field.value());
    }
    return result;
}

} // namespace

HttpResult httpPost(unsigned short port, const std::string& target, const std::string& body,
                    const std::map<std::string, std::string>& headers,
                    const std::string& fromAddress) {
    http::request<http::string_body> request{http::verb::post, target, 11};
    for (const auto& [name, value] : headers)
        request.set(name, value);
    // Set after the caller's headers, so it replaces a content type given there.
    request.set(http::field::content_type, "application/json");
    request.body() = body;
    return exchange(port, std::move(request), fromAddress);
}

HttpResult httpGet(unsigned short port, const std::string& target,
                   const std::map<std::string, std::string>& headers) {
    http::request<http::string_body> request{http::verb::get, target, 11};
    for (const auto& [name, value] : headers)
        request.set(name, value);
    return exchange(port, std::move(request), "127.0.0.1");
}

// Sends a whole request and drops the connection without reading the answer. The wait gives the
// server time to take up the request before the reset reaches it.
void httpPostThenReset(unsigned short port, const std::string& target, const std::string& body,
                       const std::map<std::string, std::string>& headers,
                       std::chrono::milliseconds wait) {
    http::request<http::string_body> request{http::verb::post, target, 11};
    for (const auto& [name, value] : headers)
        request.set(name, value);
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    request.body() = body;
    request.prepare_payload();
    net::io_context io;
    tcp::socket socket = connectFrom(io, port, "127.0.0.1");
    http::write(socket, request);
    std::this_thread::sleep_for(wait);
    // Closing with unread data and a zero linger sends a reset, not a FIN.
    socket.set_option(net::socket_base::linger(true, 0));
    socket.close();
}

// Sends the upgrade as an ordinary request, so the status, headers and body of a refusal can be
// inspected; the handshake in WebSocketClient would throw instead.
HttpResult websocketRefusal(unsigned short port, const std::string& query,
                            const std::map<std::string, std::string>& headers) {
    http::request<http::string_body> request{http::verb::get, "/realtime/v1/websocket?" + query,
                                             11};
    request.set(http::field::connection, "Upgrade");
    request.set(http::field::upgrade, "websocket");
    request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    request.set(http::field::sec_websocket_version, "13");
    // Applied last, so a test can replace any of the upgrade fields above.
    for (const auto& [name, value] : headers)
        request.set(name, value);
    return exchange(port, std::move(request), "127.0.0.1");
}

// Sends the bytes unchanged and collects the reply until it contains the marker, the connection
// ends or the wait runs out. What arrived by then is returned in each case, so the caller must
// check for the marker itself.
std::string rawExchange(unsigned short port, const std::string& bytes, const std::string& until,
                        std::chrono::milliseconds wait) {
    net::io_context io;
    beast::tcp_stream stream(connectFrom(io, port, "127.0.0.1"));
    net::write(stream.socket(), net::buffer(bytes));
    std::string received;
    std::array<char, 4096> chunk{};
    std::function<void()> readMore = [&] {
        stream.async_read_some(net::buffer(chunk), [&](beast::error_code error, std::size_t n) {
            received.append(chunk.data(), n);
            // Searches everything received so far, since a marker may be split between two chunks.
            if (!error && received.find(until) == std::string::npos)
                readMore();
        });
    };
    // Set once before the first read, so the wait limits the whole exchange and not each chunk.
    stream.expires_after(wait);
    readMore();
    io.run();
    return received;
}

// Builds one final text frame for rawExchange-style use. The length field has one or two bytes
// here, so the text must be shorter than 65536 bytes. 5 bytes give 0x85; 300 bytes give 0xFE,
// 0x01, 0x2C.
std::string maskedTextFrame(const std::string& text) {
    std::string frame{'\x81'};
    if (text.size() < 126) {
        frame += static_cast<char>(0x80 | text.size());
    } else {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(text.size() >> 8);
        frame += static_cast<char>(text.size() & 0xff);
    }
    frame += std::string(4, '\0'); // the mask key: zeros leave the payload as it is
    return frame + text;
}

// The read callback keeps a reference to this object, so it lives on the heap at a fixed address.
// At most one read is pending, marked by reading; ready holds its frame until read hands it out,
// and closed stays set once a read has failed.
struct WebSocketClient::Impl {
    net::io_context io;
    websocket::stream<beast::tcp_stream> socket{io};
    beast::flat_buffer buffer;
    bool reading = false;
    bool closed = false;
    std::optional<ReceivedFrame> ready;
};

WebSocketClient::WebSocketClient(unsigned short port, const std::string& query,
                                 const std::string& fromAddress,
                                 const std::map<std::string, std::string>& headers)
    : impl_(std::make_unique<Impl>()) {
    beast::get_lowest_layer(impl_->socket).socket() = connectFrom(impl_->io, port, fromAddress);
    // A message above 1048576 bytes fails the read, which then counts as closed.
    impl_->socket.read_message_max(1 << 20);
    // Must be installed before the handshake, which calls it to add the headers to the upgrade
    // request.
    impl_->socket.set_option(
        websocket::stream_base::decorator([headers](websocket::request_type& request) {
            for (const auto& [name, value] : headers)
                request.set(name, value);
        }));
    impl_->socket.handshake("127.0.0.1", "/realtime/v1/websocket?" + query);
}

WebSocketClient::~WebSocketClient() {
    // Drops the TCP connection without a WebSocket close handshake.
    beast::error_code ignored;
    beast::get_lowest_layer(impl_->socket).socket().close(ignored);
}

void WebSocketClient::sendText(const std::string& text) {
    impl_->socket.text(true);
    impl_->socket.write(net::buffer(text));
}

void WebSocketClient::sendBinary(const std::string& bytes) {
    impl_->socket.binary(true);
    impl_->socket.write(net::buffer(bytes));
}

// Returns the next frame, or nothing on timeout or once the connection has ended; closedWithin
// tells these two apart.
std::optional<ReceivedFrame> WebSocketClient::read(std::chrono::milliseconds wait) {
    Impl& impl = *impl_;
    if (!impl.reading && !impl.closed) {
        impl.reading = true;
        impl.socket.async_read(impl.buffer, [&impl](beast::error_code error, std::size_t) {
            impl.reading = false;
            if (error) {
                impl.closed = true;
                return;
            }
            impl.ready = ReceivedFrame{beast::buffers_to_string(impl.buffer.data()),
                                       !impl.socket.got_text()};
            impl.buffer.consume(impl.buffer.size());
        });
    }
    // A read that outlives the wait stays pending for the next call.
    impl.io.restart();
    if (impl.reading)
        impl.io.run_for(wait);
    return std::exchange(impl.ready, std::nullopt);
}

// Frames read on the way to the wanted event are dropped, so events must be awaited in the order
// they arrive. The deadline covers all of them together.
std::optional<nlohmann::json> WebSocketClient::readEvent(const std::string& event,
                                                         std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        const auto frame = read(left);
        if (!frame)
            return std::nullopt;
        if (frame->binary)
            continue;
        auto message = nlohmann::json::parse(frame->data);
        // Array messages carry the event name at index 3, object messages under "event". A text
        // frame with neither makes the call throw.
        const auto& name = message.is_array() ? message.at(3) : message.at("event");
        if (name == event)
            return message;
    }
}

// A close is noticed only by reading, so this discards any frames still arriving before it.
bool WebSocketClient::closedWithin(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!impl_->closed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        read(left);
    }
    return true;
}

// Zero linger makes the close a reset, so the server sees the client disappear without a close
// frame. Later calls to read start no new read.
void WebSocketClient::vanish() {
    beast::error_code ignored;
    auto& socket = beast::get_lowest_layer(impl_->socket).socket();
    socket.set_option(net::socket_base::linger(true, 0), ignored);
    socket.close(ignored);
    impl_->closed = true;
}

// The io thread adds bodies and the test thread takes them, both under the mutex. Port 0 picks a
// free port, which url reads back.
struct RecordingEndpoint::Impl {
    net::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)};
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::string> bodies;
    std::thread thread;

    void accept() {
        acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
            if (error)
                return;
            serve(std::make_shared<beast::tcp_stream>(std::move(socket)));
            // Waits for the next connection while this one is still being served, and keeps the
            // io_context supplied with work.
            accept();
        });
    }

    // Each callback holds shared pointers to what its operation uses, since this function returns
    // before the read or write is done.
    void serve(std::shared_ptr<beast::tcp_stream> stream) {
        auto buffer = std::make_shared<beast::flat_buffer>();
        auto request = std::make_shared<http::request<http::string_body>>();
        http::async_read(
            *stream, *buffer, *request,
            [this, stream, buffer, request](beast::error_code error, std::size_t) {
                if (error)
                    return;
                {
                    // The body is queued before the response is sent, so a sender that has its 202
                    // can rely on nextBody finding it.
                    const std::lock_guard lock(mutex);
                    bodies.push_back(request->body());
                }
                arrived.notify_all();
                auto response =
                    std::make_shared<http::response<http::string_body>>(http::status::accepted, 11);
                response->keep_alive(false);
                response->prepare_payload();
                http::async_write(
                    *stream, *response, [stream, response](beast::error_code, std::size_t) {
                        beast::error_code ignored;
                        stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
                    });
            });
    }
};

RecordingEndpoint::RecordingEndpoint() : impl_(std::make_unique<Impl>()) {
    // Comes before the thread starts, because run returns at once when there is no work.
    impl_->accept();
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

RecordingEndpoint::~RecordingEndpoint() {
    // Stops the pending accept from holding run open; the join must finish before Impl and its
    // queue are destroyed.
    impl_->io.stop();
    impl_->thread.join();
}

std::string RecordingEndpoint::url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port()) +
           "/push/device";
}

std::optional<std::string> RecordingEndpoint::nextBody(std::chrono::milliseconds wait) {
    std::unique_lock lock(impl_->mutex);
    // The predicate also catches bodies that came before the call and ignores spurious wakeups.
    // Bodies leave in arrival order.
    if (!impl_->arrived.wait_for(lock, wait, [&] { return !impl_->bodies.empty(); }))
        return std::nullopt;
    std::string body = std::move(impl_->bodies.front());
    impl_->bodies.pop_front();
    return body;
}

struct StalledConnections::Impl {
    net::io_context io;
    std::vector<tcp::socket> sockets;
};

// Opens the connections and sends each the same bytes, perhaps an unfinished request, then neither
// reads nor writes. They stay open until the object is destroyed.
StalledConnections::StalledConnections(unsigned short port, std::size_t count,
                                       const std::string& bytes)
    : impl_(std::make_unique<Impl>()) {
    for (std::size_t i = 0; i < count; ++i) {
        impl_->sockets.push_back(connectFrom(impl_->io, port, "127.0.0.1"));
        if (!bytes.empty())
            net::write(impl_->sockets.back(), net::buffer(bytes));
    }
}

StalledConnections::~StalledConnections() = default;

// Nothing accepts or runs the io_context: the system completes connections into the listen queue,
// so a peer can connect and send but gets no reply.
struct SilentEndpoint::Impl {
    net::io_context io;
    tcp::acceptor acceptor{io};
};

SilentEndpoint::SilentEndpoint() : impl_(std::make_unique<Impl>()) {
    const tcp::endpoint loopback(net::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(loopback.protocol());
    impl_->acceptor.bind(loopback);
    // The large backlog, which the system may cap, leaves room for many connections that are never
    // accepted.
    impl_->acceptor.listen(4096);
}

SilentEndpoint::~SilentEndpoint() = default;

std::string SilentEndpoint::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port()) + path;
}

} // namespace thrumlet::server
