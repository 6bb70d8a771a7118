// SPDX-License-Identifier: MIT
#include "net/tls_greeting.h"

#include "net/beast.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace thrumlet::server {
namespace {

constexpr std::size_t headerBytes = 5;
constexpr std::uint8_t handshakeRecord = 22;
// A ClientHello travels as plaintext, whose records hold at most 2^14 bytes.
constexpr std::size_t largestPlainRecord = 16384;
// The buffer grows only as bytes come, so a header that promises much costs nothing yet.
constexpr std::size_t readStep = 1024;
constexpr auto greetingTimeout = std::chrono::seconds(15);

class TlsGreeting final : public Closable, public std::enable_shared_from_this<TlsGreeting> {
public:
    TlsGreeting(tcp::socket socket, ServerContext& context, TlsGreeted greeted)
        : stream_(std::move(socket)), context_(context), greeted_(std::move(greeted)) {}
    ~TlsGreeting() override { context_.sessions.remove(this); }

    void start() {
        context_.sessions.add(shared_from_this());
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            // One time limit for the whole record: a byte now and then does not extend it.
            self->stream_.expires_after(greetingTimeout);
            self->readMore();
        });
    }

    // Nothing was asked for yet, so the connection goes at once.
    void close() override {
        net::post(stream_.get_executor(), [self = shared_from_this()] {
            if (!self->handedOver_)
                self->stream_.cancel();
        });
    }

private:
    // The bytes the first record needs, or none more when what came is not for us to judge.
    std::size_t missing() const {
        if (read_.size() < headerBytes)
            return headerBytes - read_.size();
        if (static_cast<std::uint8_t>(read_[0]) != handshakeRecord)
            return 0;
        const std::size_t body = static_cast<std::size_t>(static_cast<std::uint8_t>(read_[3]))
                                     << 8 |
                                 static_cast<std::uint8_t>(read_[4]);
        if (body > largestPlainRecord)
            return 0;
        return headerBytes + body - std::min(read_.size(), headerBytes + body);
    }

    void readMore() {
        const std::size_t wanted = missing();
        if (wanted == 0) {
            handOver();
            return;
        }
        const std::size_t had = read_.size();
        read_.resize(had + std::min(wanted, readStep));
        stream_.async_read_some(
            net::buffer(read_.data() + had, read_.size() - had),
            [self = shared_from_this(), had](beast::error_code error, std::size_t bytes) {
                self->read_.resize(had + bytes);
                if (error || self->context_.stopping)
                    return; // the socket closes with this object
                self->readMore();
            });
    }

    void handOver() {
        handedOver_ = true;
        stream_.expires_never();
        greeted_(stream_.release_socket(), std::move(read_));
    }

    beast::tcp_stream stream_;
    ServerContext& context_;
    TlsGreeted greeted_;
    std::string read_;
    bool handedOver_ = false;
};

} // namespace

void awaitTlsGreeting(tcp::socket socket, ServerContext& context, TlsGreeted greeted) {
    std::make_shared<TlsGreeting>(std::move(socket), context, std::move(greeted))->start();
}

} // namespace thrumlet::server
