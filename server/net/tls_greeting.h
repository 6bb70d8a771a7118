// SPDX-License-Identifier: MIT
#pragma once
// A TLS connection's wait for its client's first record. OpenSSL and Asio set up some 80 KiB
// for each stream at once, so the stream is made only when a whole first record is in: a
// connection that sends nothing, or stops inside its ClientHello, costs about what a plain
// one does.
#include "net/context.h"

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <string>

namespace thrumlet::server {

// Called with the socket and the bytes read from it: the first record whole, or what came
// of something that is no TLS handshake record, for the handshake to refuse.
using TlsGreeted = std::function<void(boost::asio::ip::tcp::socket socket, std::string read)>;

// Closes the connection when nothing whole comes within the request time or the server stops.
void awaitTlsGreeting(boost::asio::ip::tcp::socket socket, ServerContext& context,
                      TlsGreeted greeted);

} // namespace thrumlet::server
