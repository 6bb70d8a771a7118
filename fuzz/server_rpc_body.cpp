// SPDX-License-Identifier: MIT
// A remote-procedure request: the function name up to the first newline, the JSON body after
// it. Every refusal must be a PostgREST error object, every accepted call within its bounds.
#include "core/rpc.h"
#include "fuzz_check.h"
#include "wire_limits.h"

#include <nlohmann/json.hpp>

using namespace thrumlet::server;
using thrumlet::fuzz::expect;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = thrumlet::fuzz::bytesOf(data, size);
    const auto newline = input.find('\n');
    const std::string_view function = input.substr(0, newline);
    const std::string_view body =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    for (const bool allowLoopback : {false, true}) {
        const auto parsed = parseRpcCall(function, body, RpcRules{allowLoopback});
        if (const auto* answer = std::get_if<HttpAnswer>(&parsed)) {
            const auto error = nlohmann::json::parse(answer->body, nullptr, false);
            expect(answer->status >= 400 && error.is_object() && error.contains("code"),
                   "a refusal is a PostgREST error");
            continue;
        }
        const RpcCall& call = std::get<RpcCall>(parsed);
        const std::size_t codeLength = codePointCount(call.code);
        expect(codeLength >= thrumlet::minimumCodeLength &&
                   codeLength <= thrumlet::maximumCodeLength,
               "an accepted code is within its bounds");
        expect(call.function != RpcFunction::registerPush ||
                   isAcceptablePushEndpoint(call.endpoint, allowLoopback),
               "an accepted push endpoint is acceptable");
    }
    return 0;
}
