// SPDX-License-Identifier: MIT
#pragma once
// The TLS layer of a served connection, for the sessions only.
#include "net/beast.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

namespace thrumlet::server {

using TlsStream = beast::ssl_stream<beast::tcp_stream>;

} // namespace thrumlet::server
