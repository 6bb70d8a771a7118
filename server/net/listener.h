// SPDX-License-Identifier: MIT
#pragma once
#include "net/context.h"
#include "net/io_threads.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>

namespace thrumlet::server {

// Accepts connections and hands them to HTTP sessions, within the per-address and the
// file-descriptor limits.
class Listener : public std::enable_shared_from_this<Listener> {
public:
    Listener(IoThreads& threads, ServerContext& context,
             const boost::asio::ip::tcp::endpoint& endpoint, std::size_t maxConnections);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    boost::asio::ip::tcp::endpoint localEndpoint() const;
    // The listener must already be owned by a shared_ptr, because each pending accept holds one to
    // it.
    void start();
    // Returns before the acceptor is closed: the close is posted to the acceptor's executor.
    void stop();

private:
    void accept();
    void onAccept(const boost::system::error_code& error, boost::asio::ip::tcp::socket socket);
    void refuseOne();

    IoThreads& threads_;
    ServerContext& context_;
    // Runs on the first I/O thread, though the sockets it accepts belong to the thread chosen by
    // next().
    boost::asio::ip::tcp::acceptor acceptor_;
    std::size_t maxConnections_;
    // Is -1 while no descriptor is held, including when /dev/null could not be opened.
    int spareDescriptor_ = -1;
};

} // namespace thrumlet::server
