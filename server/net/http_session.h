// SPDX-License-Identifier: MIT
#pragma once
#include "net/context.h"

#include <boost/asio/ip/tcp.hpp>
#include <memory>

namespace thrumlet::server {

// Serves one accepted connection: RPC calls, and the upgrade to a websocket.
void startHttpSession(boost::asio::ip::tcp::socket socket, ServerContext& context,
                      std::shared_ptr<ConnectionSlot> slot);

} // namespace thrumlet::server
