// SPDX-License-Identifier: MIT
#pragma once
// The header of one whole, unmasked websocket data frame, as a server sends it (RFC 6455,
// section 5.2). The sessions write their frames themselves so that several can leave in one
// send.
#include <array>
#include <cstddef>
#include <string_view>

namespace thrumlet::server {

class WebSocketFrameHeader {
public:
    WebSocketFrameHeader(bool binary, std::size_t payloadBytes);
    std::string_view bytes() const { return {bytes_.data(), size_}; }

private:
    std::array<char, 10> bytes_{};
    std::size_t size_ = 0;
};

} // namespace thrumlet::server
