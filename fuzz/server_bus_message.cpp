// SPDX-License-Identifier: MIT
// What other nodes publish on a topic's Redis channel and keep in its presence hash: anyone
// who reaches Redis can write there, so a decoded message must hold what decoding promises and
// survive encoding again.
#include "cluster/bus_messages.h"
#include "fuzz_check.h"

using namespace thrumlet::server;
using thrumlet::fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = thrumlet::fuzz::bytesOf(data, size);
    if (const auto message = decodeBusMessage(bytes)) {
        const auto again = decodeBusMessage(encodeBusMessage(*message));
        expect(again.has_value(), "a decoded message encodes to one that decodes");
        if (const auto* broadcast = std::get_if<BusBroadcast>(&*message)) {
            expect(!broadcast->node.empty(), "a broadcast names its node");
            if (broadcast->content.binary) {
                const auto encoding = static_cast<int>(broadcast->content.binary->encoding);
                expect(encoding == 0 || encoding == 1, "a binary payload's encoding is known");
            }
        }
    }
    if (const auto entry = decodePresenceEntry(bytes))
        expect(entry->meta.is_object(), "a presence entry's meta is an object");
    return 0;
}
