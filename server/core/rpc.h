// SPDX-License-Identifier: MIT
#pragma once
// The remote procedures: their names, parameters, bounds and PostgREST-style answers.
#include "core/push_endpoint.h"
#include "core/push_rules.h"
#include "store/store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace thrumlet::server {

struct HttpAnswer {
    unsigned status = 200;
    std::string body; // JSON unless told otherwise; empty means no body
    std::string contentType = {};
    std::vector<std::pair<std::string, std::string>> headers = {};
};

enum class RpcFunction {
    sendThump,
    takeThumps,
    peekThumps,
    ackThumps,
    feltThumps,
    thumpReceipts,
    hasPush,
    registerPush,
    unregisterPush
};

struct RpcCall {
    RpcFunction function = RpcFunction::sendThump;
    std::string code;
    std::string device; // p_sender or p_me
    std::string from;
    std::string pattern;
    std::string endpoint;
    std::string p256dh; // with auth: the endpoint is a browser's Web Push subscription
    std::string auth;
    std::vector<std::int64_t> ids; // p_ids
    std::string thumpId;           // p_id of send_thump, empty when not given
};

struct RpcRules {
    // Plain http:// push endpoints on loopback addresses, for tests only; then a browser
    // subscription may name any host too.
    bool allowLoopbackHttpPush = false;
    // The push services a browser subscription may name.
    const PushHosts* webPushHosts = nullptr;
};

// Checks the function name and the JSON body; any refusal comes back as the answer to send.
std::variant<RpcCall, HttpAnswer> parseRpcCall(std::string_view function, std::string_view body,
                                               const RpcRules& rules);

// Every function a client may call, each with all its parameter names (also those that may
// be left out) in alphabetical order.
std::vector<std::pair<std::string, std::vector<std::string>>> rpcSignatures();

HttpAnswer postgrestError(unsigned status, std::string_view code, std::string_view message,
                          std::string_view details = {}, std::string_view hint = {});

// Number of Unicode code points in valid UTF-8 text.
std::size_t codePointCount(std::string_view text);

struct RpcOutcome {
    HttpAnswer answer;
    std::vector<PushTarget> pushTargets;  // to notify of a stored thump
    std::optional<std::int64_t> storedId; // the stored thump's, where the store tells it
    std::string storeFailure = {};        // why the store failed the call, if it did
};

// Runs a checked call against the store (on a store thread). Store failures become a 503.
RpcOutcome runRpcCall(Store& store, const RpcCall& call);
// The answer when the store could not do or commit a call.
HttpAnswer storeUnavailable();

} // namespace thrumlet::server
