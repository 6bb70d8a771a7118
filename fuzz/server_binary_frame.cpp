// SPDX-License-Identifier: MIT
// The binary broadcast frames: both decoders, the encoders on what they decoded (which must
// give back the same bytes), and the frame handed to a vsn 2.0.0 socket joined to
// "realtime:fuzz" beside a vsn 1.0.0 member that receives the broadcast as text.
#include "checking_subscriber.h"
#include "core/channel_socket.h"
#include "core/wire.h"

using namespace thrumlet::server;
using thrumlet::fuzz::CheckingSubscriber;
using thrumlet::fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view frame = thrumlet::fuzz::bytesOf(data, size);
    if (const auto push = decodeBroadcastPush(frame))
        expect(encodeBroadcastPush(*push) == frame, "a broadcast push encodes to its bytes");
    if (const auto broadcast = decodeUserBroadcast(frame)) {
        const auto encoded = encodeUserBroadcast(*broadcast);
        expect(encoded && *encoded == frame, "a user broadcast encodes to its bytes");
    }

    Hub hub;
    const auto allowJoin = [](const std::string&) { return true; };
    auto sender = std::make_shared<CheckingSubscriber>(ProtocolVersion::v2);
    auto listener = std::make_shared<CheckingSubscriber>(ProtocolVersion::v1);
    ChannelSocket senderSocket(hub, sender, allowJoin);
    ChannelSocket listenerSocket(hub, listener, allowJoin);
    senderSocket.handleText(R"(["1","1","realtime:fuzz","phx_join",{"config":{}}])");
    listenerSocket.handleText(R"({"topic":"realtime:fuzz","event":"phx_join","ref":"1"})");
    senderSocket.handleBinary(frame);
    return 0;
}
