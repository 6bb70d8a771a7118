// SPDX-License-Identifier: MIT
#include "core/websocket_frame.h"

#include <cstdint>

namespace thrumlet::server {

// Builds the 2 to 10 bytes that go before a payload: the final bit and opcode, then the length in
// its shortest form, with the mask bit left at zero.
WebSocketFrameHeader::WebSocketFrameHeader(bool binary, std::size_t payloadBytes) {
    constexpr unsigned char fin = 0x80, text = 0x1, binaryOpcode = 0x2;
    bytes_[0] = static_cast<char>(fin | (binary ? binaryOpcode : text));
    // The length takes 7 bits, or 126 and then 16 bits, or 127 and then 64 bits.
    std::size_t lengthBytes = 0;
    if (payloadBytes < 126) {
        bytes_[1] = static_cast<char>(payloadBytes);
    } else if (payloadBytes <= 0xFFFF) {
        bytes_[1] = 126;
        lengthBytes = 2;
    } else {
        bytes_[1] = 127;
        lengthBytes = 8;
    }
    const auto length = static_cast<std::uint64_t>(payloadBytes);
    // Highest byte first: for 300, which is 0x012C, bytes_[1] is 126 and the next two are 0x01 and
    // 0x2C.
    for (std::size_t i = 0; i < lengthBytes; ++i)
        bytes_[2 + i] = static_cast<char>((length >> (8 * (lengthBytes - 1 - i))) & 0xFF);
    size_ = 2 + lengthBytes;
}

} // namespace thrumlet::server
