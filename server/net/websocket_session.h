// SPDX-License-Identifier: MIT
#pragma once
#include "core/wire.h"
#include "net/beast.h"
#include "net/context.h"
#include "net/tls_stream.h"

#include <memory>
#include <string>

namespace thrumlet::server {

// Starts a WebSocket session on a connection whose upgrade request has already been read, over
// plain TCP or TLS. Nothing is returned: the session's pending operations keep it alive, and it
// holds the slot until it ends.
void startWebSocketSession(beast::tcp_stream stream, http::request<http::string_body> request,
                           std::string readAhead, ProtocolVersion version, ServerContext& context,
                           std::shared_ptr<ConnectionSlot> slot);
void startWebSocketSession(TlsStream stream, http::request<http::string_body> request,
                           std::string readAhead, ProtocolVersion version, ServerContext& context,
                           std::shared_ptr<ConnectionSlot> slot);

} // namespace thrumlet::server
