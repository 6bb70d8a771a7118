// SPDX-License-Identifier: MIT
#include "core/websocket_frame.h"

#include <gtest/gtest.h>

using namespace thrumlet::server;

// Compares header bytes with the websocket framing rules: lengths up to 125 sit in the second
// byte, 126 announces two more bytes and 127 eight, high byte first.
TEST(WebSocketFrameHeader, LengthTakesTheShortestFormAndTheOpcodeFollowsTheKind) {
    struct Case {
        bool binary;
        std::size_t length;
        std::string expected;
    };
    // Headers holding a zero byte need an explicit count, or the string would end there.
    const std::vector<Case> cases{
        {false, 0, std::string("\x81\x00", 2)},
        {true, 5, "\x82\x05"},
        {false, 125, "\x81\x7d"},
        {false, 126, std::string("\x81\x7e\x00\x7e", 4)},
        {true, 65535, "\x82\x7e\xff\xff"},
        {false, 65536, std::string("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
        {true, 0x123456789a, std::string("\x82\x7f\x00\x00\x00\x12\x34\x56\x78\x9a", 10)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(WebSocketFrameHeader(c.binary, c.length).bytes()), c.expected)
            << c.length << (c.binary ? " binary" : " text");
}
