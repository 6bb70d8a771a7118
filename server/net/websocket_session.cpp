// SPDX-License-Identifier: MIT
#include "net/websocket_session.h"

#include "core/channel_socket.h"
#include "core/send_queue.h"
#include "core/websocket_frame.h"
#include "net/io_threads.h"
#include "net/message_buffer.h"
#include "net/write_behind_stream.h"

#include <boost/asio/steady_timer.hpp>

namespace thrumlet::server {
namespace {

constexpr std::size_t maxFrameBytes = 64 * 1024;
// How long a client over its send budget has to take the frame on its way before the
// connection is cut without a closing handshake.
constexpr auto slowReaderGrace = std::chrono::seconds(2);
constexpr auto handshakeTimeout = std::chrono::seconds(10);
constexpr auto closeTimeout = std::chrono::seconds(1);

// The same protocol over a plain TCP socket or a TLS stream (NextLayer is one of the two).
template <typename NextLayer>
class WebSocketSession : public Subscriber,
                         public Closable,
                         public std::enable_shared_from_this<WebSocketSession<NextLayer>> {
    using std::enable_shared_from_this<WebSocketSession<NextLayer>>::shared_from_this;

public:
    WebSocketSession(NextLayer stream, ProtocolVersion version, ServerContext& context,
                     std::shared_ptr<ConnectionSlot> slot)
        : Subscriber(version), socket_(std::move(stream)), context_(context),
          slot_(std::move(slot)),
          lane_(context.threads ? context.threads->laneOf(socket_.get_executor()) : nullptr) {}
    ~WebSocketSession() override { context_.sessions.remove(static_cast<Closable*>(this)); }

    void start(http::request<http::string_body> request, std::string readAhead) {
        context_.sessions.add(std::static_pointer_cast<Closable>(shared_from_this()));
        socket_.next_layer().keepAlive(this->weak_from_this());
        socket_.next_layer().readAhead(std::move(readAhead));
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = handshakeTimeout;
        timeout.idle_timeout = context_.options.idleTimeout;
        timeout.keep_alive_pings = false;
        socket_.set_option(timeout);
        socket_.read_message_max(maxFrameBytes);
        socket_.set_option(
            websocket::stream_base::decorator([](websocket::response_type& response) {
                response.set(http::field::server, "thrumlet-server");
            }));
        auto self = shared_from_this();
        channels_ = std::make_unique<ChannelSocket>(
            context_.hub, std::static_pointer_cast<Subscriber>(self),
            [this](const std::string& topic) {
                return context_.limiter.allowJoin(slot_->address()) &&
                       context_.limiter.allowCode(slot_->address(), codeOfTopic(topic));
            });
        socket_.async_accept(request, [self](beast::error_code error) {
            if (error) {
                self->finish();
                return;
            }
            self->read();
        });
    }

    void send(Frame frame) override {
        net::post(socket_.get_executor(),
                  [self = shared_from_this(), frame = std::move(frame)]() mutable {
                      self->enqueue(std::move(frame));
                  });
    }

    Lane* lane() override { return lane_; }
    // Fan-out calls this on the socket's own thread: nothing to post.
    void sendOnLane(Frame frame) override { enqueue(std::move(frame)); }

    void close() override { closeWith(websocket::close_code::going_away); }

    void closeToRetryLater(const std::string& reason) override {
        closeWith(websocket::close_reason(websocket::close_code::try_again_later, reason));
    }

private:
    // After the frames sent before it; a peer that does not answer the close soon is cut off.
    void closeWith(websocket::close_reason reason) {
        net::post(socket_.get_executor(), [self = shared_from_this(), reason] {
            if (self->finished_ || self->closing_)
                return;
            self->closing_ = true;
            websocket::stream_base::timeout quick{};
            quick.handshake_timeout = closeTimeout;
            quick.idle_timeout = closeTimeout;
            quick.keep_alive_pings = false;
            self->socket_.set_option(quick);
            self->socket_.async_close(reason, [self](beast::error_code) { self->finish(); });
        });
    }

    void read() {
        socket_.async_read(buffer_,
                           [self = shared_from_this()](beast::error_code error, std::size_t) {
                               self->onRead(error);
                           });
    }

    void onRead(beast::error_code error) {
        if (error) {
            finish();
            return;
        }
        const std::string_view frame = buffer_.text();
        // A client on its way out is not served: the answers would only be dropped.
        if (!overBudget_ && socket_.got_text())
            channels_->handleText(frame);
        else if (!overBudget_)
            channels_->handleBinary(frame);
        buffer_.release();
        read();
    }

    void enqueue(Frame frame) {
        if (finished_ || closing_ || overBudget_)
            return;
        if (!queue_.push(std::move(frame))) {
            dropSlowReader();
            return;
        }
        sendQueued();
    }

    // Frames go to the stream below while it has room; what it holds leaves in one send
    // after the one that is out. The rest waits in the queue, which counts them.
    void sendQueued() {
        auto& out = socket_.next_layer();
        while (!queue_.empty() && out.hasRoom()) {
            const Frame& frame = queue_.front();
            const WebSocketFrameHeader header(frame.binary, frame.bytes->size());
            out.write(header.bytes(), *frame.bytes);
            queue_.pop();
        }
        if (queue_.empty() || waitingForRoom_ || out.failed())
            return;
        waitingForRoom_ = true;
        out.whenRoom([self = shared_from_this()] {
            self->waitingForRoom_ = false;
            if (!self->finished_ && !self->closing_ && !self->overBudget_)
                self->sendQueued();
        });
    }

    // The queue is let go at once; what the stream below holds goes first, then the close
    // that tells the client why. One that never reads is cut off after a grace period.
    void dropSlowReader() {
        overBudget_ = true;
        queue_.clear();
        slowReaderTimer_.expires_after(slowReaderGrace);
        slowReaderTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (!error)
                self->finish();
        });
        closing_ = true;
        socket_.async_close(
            websocket::close_reason(websocket::close_code::policy_error, "reading too slowly"),
            [self = shared_from_this()](beast::error_code) { self->finish(); });
    }

    // The member leaves its channels once, however the socket ended.
    void finish() {
        if (finished_)
            return;
        finished_ = true;
        slowReaderTimer_.cancel();
        channels_->leaveAll();
        beast::get_lowest_layer(socket_).close();
    }

    // permessage-deflate is never offered, so its state is left out.
    websocket::stream<WriteBehindStream<NextLayer>, false> socket_;
    MessageBuffer buffer_;
    ServerContext& context_;
    std::shared_ptr<ConnectionSlot> slot_;
    std::unique_ptr<ChannelSocket> channels_;
    Lane* lane_;
    SendQueue queue_;
    net::steady_timer slowReaderTimer_{socket_.get_executor()};
    bool waitingForRoom_ = false;
    bool overBudget_ = false;
    bool closing_ = false;
    bool finished_ = false;
};

} // namespace

void startWebSocketSession(beast::tcp_stream stream, http::request<http::string_body> request,
                           std::string readAhead, ProtocolVersion version, ServerContext& context,
                           std::shared_ptr<ConnectionSlot> slot) {
    // The bare socket: Beast's tcp_stream would add two timers per socket that nothing here
    // uses (the websocket keeps its own).
    std::make_shared<WebSocketSession<tcp::socket>>(stream.release_socket(), version, context,
                                                    std::move(slot))
        ->start(std::move(request), std::move(readAhead));
}

void startWebSocketSession(TlsStream stream, http::request<http::string_body> request,
                           std::string readAhead, ProtocolVersion version, ServerContext& context,
                           std::shared_ptr<ConnectionSlot> slot) {
    std::make_shared<WebSocketSession<TlsStream>>(std::move(stream), version, context,
                                                  std::move(slot))
        ->start(std::move(request), std::move(readAhead));
}

} // namespace thrumlet::server
