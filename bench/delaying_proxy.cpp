// SPDX-License-Identifier: MIT
// A TCP proxy on loopback that holds every chunk for a fixed time before passing it on, in
// each direction: distance between an app and the server, on one machine (this kernel has no
// netem). Prints "listening on 127.0.0.1:PORT" once it accepts.
//   thrumlet-delaying-proxy TARGET_PORT DELAY_MS

// clang-format off
#include <utility> // first: Boost 1.74's awaitable.hpp uses std::exchange without it
// clang-format on

#include <array>
#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// One direction of one connection: reads from `from`, writes to `to` once each chunk is due.
class Lane : public std::enable_shared_from_this<Lane> {
public:
    Lane(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to, Clock::duration delay)
        : from_(std::move(from)), to_(std::move(to)), delay_(delay), timer_(to_->get_executor()) {}

    void start() { read(); }

private:
    struct Chunk {
        Clock::time_point due;
        std::vector<char> bytes;
    };

    void read() {
        from_->async_read_some(
            asio::buffer(buffer_),
            [self = shared_from_this()](boost::system::error_code error, std::size_t size) {
                if (error) {
                    self->ended_ = true;
                    if (self->chunks_.empty())
                        self->finish();
                    return;
                }
                self->chunks_.push_back(
                    {Clock::now() + self->delay_,
                     std::vector<char>(self->buffer_.begin(),
                                       self->buffer_.begin() + static_cast<long>(size))});
                if (self->chunks_.size() == 1)
                    self->writeWhenDue();
                self->read();
            });
    }

    void writeWhenDue() {
        timer_.expires_at(chunks_.front().due);
        timer_.async_wait([self = shared_from_this()](boost::system::error_code) {
            asio::async_write(*self->to_, asio::buffer(self->chunks_.front().bytes),
                              [self](boost::system::error_code error, std::size_t) {
                                  self->chunks_.pop_front();
                                  if (error) {
                                      self->finish();
                                      return;
                                  }
                                  if (!self->chunks_.empty())
                                      self->writeWhenDue();
                                  else if (self->ended_)
                                      self->finish();
                              });
        });
    }

    // The other side sees the end only after everything before it.
    void finish() {
        boost::system::error_code ignored;
        to_->shutdown(tcp::socket::shutdown_send, ignored);
    }

    std::shared_ptr<tcp::socket> from_;
    std::shared_ptr<tcp::socket> to_;
    Clock::duration delay_;
    asio::steady_timer timer_;
    std::array<char, 16384> buffer_{};
    std::deque<Chunk> chunks_;
    bool ended_ = false;
};

void accept(tcp::acceptor& acceptor, tcp::endpoint target, Clock::duration delay) {
    acceptor.async_accept([&acceptor, target, delay](boost::system::error_code error,
                                                     tcp::socket accepted) {
        if (!error) {
            auto client = std::make_shared<tcp::socket>(std::move(accepted));
            auto server = std::make_shared<tcp::socket>(acceptor.get_executor());
            // Over a distance the handshake takes a round trip before the first byte leaves.
            auto handshake =
                std::make_shared<asio::steady_timer>(acceptor.get_executor(), 2 * delay);
            handshake->async_wait([client, server, handshake, target,
                                   delay](boost::system::error_code) {
                server->async_connect(target,
                                      [client, server, delay](boost::system::error_code failed) {
                                          if (failed)
                                              return;
                                          client->set_option(tcp::no_delay(true));
                                          server->set_option(tcp::no_delay(true));
                                          std::make_shared<Lane>(client, server, delay)->start();
                                          std::make_shared<Lane>(server, client, delay)->start();
                                      });
            });
        }
        accept(acceptor, target, delay);
    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TARGET_PORT DELAY_MS\n", argv[0]);
        return 2;
    }
    const auto loopback = asio::ip::make_address_v4("127.0.0.1");
    const tcp::endpoint target(loopback, static_cast<unsigned short>(std::atoi(argv[1])));
    const auto delay = std::chrono::milliseconds(std::atoi(argv[2]));
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(loopback, 0));
    std::printf("listening on 127.0.0.1:%u\n", acceptor.local_endpoint().port());
    std::fflush(stdout);
    accept(acceptor, target, delay);
    io.run();
}
