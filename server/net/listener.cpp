// SPDX-License-Identifier: MIT
#include "net/listener.h"

#include "core/client_address.h"
#include "net/http_session.h"

#include <fcntl.h>
#include <iostream>
#include <sys/socket.h>
#include <unistd.h>

namespace thrumlet::server {

namespace net = boost::asio;
using tcp = boost::asio::ip::tcp;

Listener::Listener(IoThreads& threads, ServerContext& context, const tcp::endpoint& endpoint,
                   std::size_t maxConnections)
    : threads_(threads), context_(context), acceptor_(threads.first()),
      maxConnections_(maxConnections) {
    // These overloads throw, so an address that cannot be opened or bound makes the constructor
    // fail.
    acceptor_.open(endpoint.protocol());
    // Lets a restarted server bind its port while connections of the previous run are still in
    // TIME_WAIT.
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
    // Kept in reserve so that, out of descriptors, a waiting client can still be refused.
    spareDescriptor_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

Listener::~Listener() {
    if (spareDescriptor_ >= 0)
        ::close(spareDescriptor_);
}

tcp::endpoint Listener::localEndpoint() const {
    // Asks the socket rather than the configured endpoint, so port 0 comes back as the port the
    // system chose.
    return acceptor_.local_endpoint();
}

void Listener::start() {
    accept();
}

void Listener::stop() {
    // The acceptor must not be used from two threads at once, so the close runs on its own
    // executor. The captured pointer keeps the listener alive until then.
    net::post(acceptor_.get_executor(), [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->acceptor_.close(ignored);
    });
}

void Listener::accept() {
    // Each connection goes to one I/O thread and stays there.
    acceptor_.async_accept(
        threads_.next(),
        [self = shared_from_this()](const boost::system::error_code& error, tcp::socket socket) {
            self->onAccept(error, std::move(socket));
        });
}

// Out of descriptors, the client would stay in the backlog and the next accept would fail at once
// again, in a busy loop. Giving up the spare descriptor makes room to accept that client and close
// it; then the spare is taken again.
void Listener::refuseOne() {
    if (spareDescriptor_ >= 0) {
        ::close(spareDescriptor_);
        spareDescriptor_ = -1;
    }
    const int refused = ::accept4(acceptor_.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (refused >= 0)
        ::close(refused);
    spareDescriptor_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void Listener::onAccept(const boost::system::error_code& error, tcp::socket socket) {
    // The only way out of the accept loop; every other path calls accept() again.
    if (error == net::error::operation_aborted || !acceptor_.is_open())
        return;
    if (error) {
        if (error == boost::system::errc::too_many_files_open ||
            error == boost::system::errc::too_many_files_open_in_system)
            refuseOne();
        accept();
        return;
    }
    // The client may already have disconnected, and then the socket has no remote address. That
    // ends this connection only.
    boost::system::error_code peerError;
    const auto peer = socket.remote_endpoint(peerError);
    if (peerError) {
        accept();
        return;
    }
    auto address = peer.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    const std::string peerText = address.to_string();
    const std::string text = limiterKey(peerText);
    const bool proxied = context_.options.trustedProxies.trusts(peerText);
    // The limiter comes last, so a connection refused for another reason never reaches it. A
    // trusted proxy skips it, since many clients can share its address.
    if (context_.stopping || context_.openConnections.load() >= maxConnections_ ||
        (!proxied && !context_.limiter.openConnection(text))) {
        boost::system::error_code ignored;
        socket.close(ignored);
        accept();
        return;
    }
    // Raised before the next accept(), so that one's check against maxConnections_ already
    // includes this connection.
    ++context_.openConnections;
    // Frames are small and latency matters more than packet count.
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    startHttpSession(std::move(socket), context_,
                     std::make_shared<ConnectionSlot>(context_.limiter, context_.openConnections,
                                                      peerText, text, proxied));
    accept();
}

} // namespace thrumlet::server
