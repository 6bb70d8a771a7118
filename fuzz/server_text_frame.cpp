// SPDX-License-Identifier: MIT
// Text frames of both versions: the decoder, the encoder on what it decoded, and a channel
// socket fed one frame per input line. A line's first byte picks the socket: even for vsn
// 1.0.0, odd for vsn 2.0.0; both share one hub, so they can meet on a topic.
#include "checking_subscriber.h"
#include "core/channel_socket.h"
#include "core/wire.h"

using namespace thrumlet::server;
using thrumlet::fuzz::CheckingSubscriber;
using thrumlet::fuzz::expect;

namespace {

void checkRoundTrip(std::string_view text, ProtocolVersion version) {
    const auto message = decodeTextFrame(text, version);
    if (!message)
        return;
    const auto again = decodeTextFrame(encodeTextFrame(*message, version), version);
    expect(again.has_value(), "an encoded frame decodes");
    expect(again->topic == message->topic && again->event == message->event &&
               again->ref == message->ref && again->payload == message->payload,
           "a frame survives encoding");
    expect(version == ProtocolVersion::v1 || again->joinRef == message->joinRef,
           "a vsn 2.0.0 frame keeps its join_ref");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Hub hub;
    const auto allowJoin = [](const std::string&) { return true; };
    auto v1 = std::make_shared<CheckingSubscriber>(ProtocolVersion::v1);
    auto v2 = std::make_shared<CheckingSubscriber>(ProtocolVersion::v2);
    ChannelSocket sockets[] = {{hub, v1, allowJoin}, {hub, v2, allowJoin}};
    for (std::string_view line : thrumlet::fuzz::split(thrumlet::fuzz::bytesOf(data, size), '\n')) {
        if (line.empty())
            continue;
        const bool second = (static_cast<unsigned char>(line.front()) & 1u) != 0;
        line.remove_prefix(1);
        checkRoundTrip(line, second ? ProtocolVersion::v2 : ProtocolVersion::v1);
        sockets[second ? 1 : 0].handleText(line);
    }
    return 0;
}
