// SPDX-License-Identifier: MIT
// The write-combining layer under a real Beast websocket on loopback, read by a Beast client:
// frames written while a send is out arrive whole, in order and in few sends; Beast's pongs
// slot in between them; a client that stops reading backs the writer up, and the close goes
// out after every frame before it.
#include "core/websocket_frame.h"
#include "net/beast.h"
#include "net/write_behind_stream.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace thrumlet::server;
using namespace std::chrono_literals;

namespace {

// The socket below the layer, counting the sends that reach it.
class CountingStream {
public:
    using executor_type = beast::tcp_stream::executor_type;
    explicit CountingStream(beast::tcp_stream stream, std::atomic<int>& writes)
        : stream_(std::move(stream)), writes_(writes) {}
    executor_type get_executor() { return stream_.get_executor(); }
    beast::tcp_stream& next_layer() { return stream_; }
    template <typename Buffers, typename Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return stream_.async_read_some(buffers, std::forward<Handler>(handler));
    }
    template <typename Buffers, typename Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler) {
        ++writes_;
        return stream_.async_write_some(buffers, std::forward<Handler>(handler));
    }

private:
    beast::tcp_stream stream_;
    std::atomic<int>& writes_;
};

template <typename Handler>
void async_teardown(beast::role_type role, CountingStream& stream, Handler&& handler) {
    using beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

using ServerSocket = websocket::stream<WriteBehindStream<CountingStream>>;

// Around each length form's edges, and one frame longer than a socket write takes at once.
std::string payloadOf(std::size_t index) {
    static const std::size_t sizes[] = {1, 125, 126, 1000, 3000, 40};
    std::string payload = "frame " + std::to_string(index) + " ";
    const std::size_t size = index == 1 ? 70000 : sizes[index % std::size(sizes)];
    payload.resize(std::max(payload.size(), size), static_cast<char>('a' + index % 26));
    return payload;
}

bool binaryAt(std::size_t index) {
    return index % 3 == 0;
}

// One websocket: the server end on an I/O thread of its own, the client end used here.
class Link {
public:
    // socketBuffers: the kernel's buffers on both ends, so that a stalled client backs up soon.
    explicit Link(std::size_t limit = WriteBehindStream<CountingStream>::defaultLimitBytes,
                  int socketBuffers = 0) {
        tcp::acceptor acceptor(io_, {net::ip::make_address("127.0.0.1"), 0});
        client_.next_layer().open(tcp::v4());
        if (socketBuffers > 0)
            client_.next_layer().set_option(net::socket_base::receive_buffer_size(socketBuffers));
        client_.next_layer().connect(acceptor.local_endpoint());
        tcp::socket accepted = acceptor.accept();
        if (socketBuffers > 0)
            accepted.set_option(net::socket_base::send_buffer_size(socketBuffers));
        server_ = std::make_unique<ServerSocket>(
            CountingStream(beast::tcp_stream(std::move(accepted)), writes_), limit);
        thread_ = std::thread([this] { io_.run(); });
        std::promise<beast::error_code> handshake;
        onServer([&] {
            server_->async_accept([&](beast::error_code error) { handshake.set_value(error); });
        });
        client_.handshake("127.0.0.1", "/");
        EXPECT_FALSE(handshake.get_future().get());
        writesAfterHandshake_ = writes_.load();
    }
    ~Link() {
        busy_.reset();
        io_.stop();
        thread_.join();
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    void onServer(std::function<void()> work) { net::post(io_, std::move(work)); }
    ServerSocket& server() { return *server_; }
    WriteBehindStream<CountingStream>& out() { return server_->next_layer(); }
    websocket::stream<tcp::socket>& client() { return client_; }
    int sendsSinceHandshake() const { return writes_.load() - writesAfterHandshake_; }

    // Messages the server's Beast reads, one handler each (Beast answers pings meanwhile).
    void serverReads(std::function<void(const std::string&)> onMessage) {
        onMessage_ = std::move(onMessage);
        readNext();
    }

    void writeFrame(std::size_t index) {
        const std::string payload = payloadOf(index);
        const WebSocketFrameHeader header(binaryAt(index), payload.size());
        out().write(header.bytes(), payload);
    }

    // Reads one message on the client; checks it is the frame with that index.
    void expectFrame(std::size_t index) {
        beast::flat_buffer buffer;
        client_.read(buffer);
        ASSERT_EQ(beast::buffers_to_string(buffer.data()), payloadOf(index)) << index;
        ASSERT_EQ(client_.got_binary(), binaryAt(index)) << index;
    }

private:
    void readNext() {
        server_->async_read(serverBuffer_, [this](beast::error_code error, std::size_t) {
            if (error)
                return;
            onMessage_(beast::buffers_to_string(serverBuffer_.data()));
            serverBuffer_.consume(serverBuffer_.size());
            readNext();
        });
    }

    net::io_context io_{1};
    net::executor_work_guard<net::io_context::executor_type> busy_{io_.get_executor()};
    net::io_context clientIo_;
    websocket::stream<tcp::socket> client_{clientIo_};
    std::atomic<int> writes_{0};
    int writesAfterHandshake_ = 0;
    std::unique_ptr<ServerSocket> server_;
    std::thread thread_;
    beast::flat_buffer serverBuffer_;
    std::function<void(const std::string&)> onMessage_;
};

} // namespace

TEST(WriteBehindStream, FramesWrittenWhileASendIsOutArriveWholeInOrderAndInFewSends) {
    Link link;
    constexpr std::size_t frames = 600;
    link.onServer([&] {
        for (std::size_t i = 0; i < frames; ++i)
            link.writeFrame(i);
    });
    for (std::size_t i = 0; i < frames; ++i)
        ASSERT_NO_FATAL_FAILURE(link.expectFrame(i));
    // The first frame leaves alone, the rest together (in the socket's 64 KiB pieces, and
    // more sends when the kernel took only part of one); one send per frame without the layer.
    EXPECT_LT(link.sendsSinceHandshake(), static_cast<int>(frames / 10));
}

TEST(WriteBehindStream, BeastsPongsSlotInBetweenTheFramesWithoutTearingThem) {
    Link link;
    constexpr std::size_t rounds = 100, perRound = 20, pings = 50;
    bool sawEnd = false;
    link.serverReads([&](const std::string& message) {
        if (message == "end?")
            link.out().write(WebSocketFrameHeader(false, 3).bytes(), "end");
    });
    // Bursts from separate handlers, so that the server reads (and answers pings) in between.
    for (std::size_t round = 0; round < rounds; ++round)
        link.onServer([&, round] {
            for (std::size_t i = 0; i < perRound; ++i)
                link.writeFrame(round * perRound + i);
        });
    int pongs = 0;
    link.client().control_callback([&](websocket::frame_type kind, beast::string_view) {
        pongs += kind == websocket::frame_type::pong;
    });
    for (std::size_t i = 0; i < pings; ++i)
        link.client().ping({});
    // Beast answers the pings in order before it reads this, so "end" follows every pong.
    link.client().write(net::buffer(std::string("end?")));
    std::size_t next = 0;
    while (next < rounds * perRound || !sawEnd) {
        beast::flat_buffer buffer;
        link.client().read(buffer);
        const std::string message = beast::buffers_to_string(buffer.data());
        if (message == "end") {
            EXPECT_EQ(pongs, static_cast<int>(pings));
            sawEnd = true;
            continue;
        }
        ASSERT_EQ(message, payloadOf(next)) << next;
        ++next;
    }
}

TEST(WriteBehindStream, AClientThatStopsReadingBacksTheWriterUpAndTheCloseComesLast) {
    Link link(4096, 4096);
    constexpr std::size_t wanted = 2000;
    std::atomic<std::size_t> taken{0};
    std::atomic<std::size_t> takenBeforeClose{0};
    bool closing = false; // on the server's thread only
    // Writes like a session: while the layer has room, then once it has again.
    std::function<void()> pump = [&] {
        while (!closing && taken < wanted && link.out().hasRoom())
            link.writeFrame(taken++);
        if (!closing && taken < wanted)
            link.out().whenRoom(pump);
    };
    link.onServer(pump);
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(taken.load(), wanted / 2);
    std::promise<beast::error_code> closed;
    link.onServer([&] {
        closing = true;
        takenBeforeClose = taken.load();
        link.server().async_close(
            websocket::close_reason(websocket::close_code::policy_error, "reading too slowly"),
            [&](beast::error_code error) { closed.set_value(error); });
    });
    std::size_t read = 0;
    beast::error_code error;
    for (;;) {
        beast::flat_buffer buffer;
        link.client().read(buffer, error);
        if (error)
            break;
        ASSERT_EQ(beast::buffers_to_string(buffer.data()), payloadOf(read)) << read;
        ++read;
    }
    EXPECT_EQ(error, websocket::error::closed);
    EXPECT_EQ(link.client().reason().code, websocket::close_code::policy_error);
    EXPECT_EQ(read, takenBeforeClose.load());
    EXPECT_FALSE(closed.get_future().get());
}
