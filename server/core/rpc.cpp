// SPDX-License-Identifier: MIT
#include "core/rpc.h"

#include "core/bounded_json.h"
#include "push/web_push_message.h"
#include "store/store.h"
#include "wire_limits.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace thrumlet::server {
namespace {

// Turns a PostgREST-style function call into a store operation and its result into an HTTP answer.
// parseRpcCall() checks the body against the table in functions() and fills an RpcCall, or returns
// the refusal as an HttpAnswer. runRpcCall() then carries the call out on a Store, and for a newly
// stored thump also returns the push targets and its id. It does not repeat the checks, so calls
// should come from parseRpcCall(). Names, lengths and optional parameters live in that one table,
// which rpcSignatures() lists too.
struct Parameter {
    const char* name;
    // Says which member of RpcCall receives the value, so that one loop can check and fill the
    // parameters of every function.
    std::string RpcCall::*field;
    // Both bounds are inclusive and count code points, not bytes.
    std::size_t minLength;
    std::size_t maxLength;
};

// What a call must look like: its names have to be exactly those in parameters, p_ids if takesIds
// is set, and any of those in optional.
struct FunctionShape {
    const char* name;
    RpcFunction function;
    std::vector<Parameter> parameters;
    bool takesIds = false; // p_ids, an array of mailbox ids, besides the text parameters
    std::vector<Parameter> optional = {}; // text parameters that may be left out
};

// Built once, on the first call, and constant from then on, so references and iterators into it
// stay valid. A new function needs a row here and a case in runRpcCall().
const std::vector<FunctionShape>& functions() {
    static const std::vector<FunctionShape> shapes{
        {"send_thump",
         RpcFunction::sendThump,
         {{"p_code", &RpcCall::code, minimumCodeLength, maximumCodeLength},
          {"p_sender", &RpcCall::device, 1, 64},
          {"p_from", &RpcCall::from, 0, maximumNameLength},
          {"p_pattern", &RpcCall::pattern, 1, 64}},
         false,
         // The client's own name of the thump, the same in its retries.
         {{"p_id", &RpcCall::thumpId, 1, 64}}},
        {"take_thumps",
         RpcFunction::takeThumps,
         {{"p_code", &RpcCall::code, minimumCodeLength, maximumCodeLength},
          {"p_me", &RpcCall::device, 1, 64}}},
        {"peek_thumps",
         RpcFunction::peekThumps,
         {{"p_code", &RpcCall::code, minimumCodeLength, maximumCodeLength},
          {"p_me", &RpcCall::device, 1, 64}}},
        {"ack_thumps",
         RpcFunction::ackThumps,
         {{"p_code", &RpcCall::code, minimumCodeLength, maximumCodeLength},
          {"p_me", &RpcCall::device, 1, 64}},
         true},
        {"felt_thumps",
         RpcFunction::feltThumps,
         {{"p_code", &RpcCall::code, minimumCodeLength, maximumCodeLength},
          {"p_me", &RpcCall::device, 1, 64}},
         true},
        {"thump_receipts",
         RpcFunction::thumpReceipts,
         {{"p_code", &RpcCall::code, minimumCodeLength, maximumCodeLength},
          {"p_me", &RpcCall::device, 1, 64}}},
        {"has_push",
         RpcFunction::hasPush,
         {{"p_code", &RpcCall::code, minimumCodeLength, maximumCodeLength},
          {"p_me", &RpcCall::device, 1, 64}}},
        {"register_push",
         RpcFunction::registerPush,
         {{"p_code", &RpcCall::code, minimumCodeLength, maximumCodeLength},
          {"p_me", &RpcCall::device, 1, 64},
          {"p_endpoint", &RpcCall::endpoint, 1, 2048}},
         false,
         {{"p_p256dh", &RpcCall::p256dh, 1, 128}, {"p_auth", &RpcCall::auth, 1, 64}}},
        {"unregister_push",
         RpcFunction::unregisterPush,
         {{"p_code", &RpcCall::code, minimumCodeLength, maximumCodeLength},
          {"p_me", &RpcCall::device, 1, 64}}},
    };
    return shapes;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) {
        if (!out.empty())
            out += ", ";
        out += name;
    }
    return out;
}

// Answers both an unknown function and a known one given the wrong names. The names are sorted, so
// the order in the body does not show: p_me and p_code sent to "nope" are reported as
// public.nope(p_code, p_me).
HttpAnswer functionNotFound(std::string_view function, std::vector<std::string> given) {
    std::sort(given.begin(), given.end());
    const std::string list = joined(given);
    const std::string qualified = "public." + std::string(function);
    return postgrestError(
        404, "PGRST202",
        "Could not find the function " + qualified + "(" + list + ") in the schema cache",
        "Searched for the function " + qualified +
            (given.empty() ? std::string(" without parameters") : " with parameters " + list) +
            ", but no matches were found in the schema cache.");
}

// PostgREST hands a JSON array to a bigint[] parameter; anything else, or an element that is
// not a whole number in bigint's range, PostgreSQL refuses.
std::optional<HttpAnswer> readIds(const nlohmann::json& value, std::vector<std::int64_t>& ids) {
    // Made up front because every failure below gives the same answer.
    const auto refusal =
        postgrestError(400, "22023",
                       "p_ids must be an array of 0 to " + std::to_string(maximumThumpsPerPeek) +
                           " whole numbers");
    if (!value.is_array() || value.size() > static_cast<std::size_t>(maximumThumpsPerPeek))
        return refusal;
    for (const auto& element : value) {
        // The JSON library keeps whole numbers above the signed range as unsigned, and
        // get<std::int64_t>() would wrap them: 9223372036854775808 would turn negative. A number
        // written as 1.0 is a float and is refused as well.
        const bool fits =
            element.is_number_integer() &&
            !(element.is_number_unsigned() &&
              element.get<std::uint64_t>() >
                  static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
        if (!fits)
            return refusal;
        // A later bad element leaves the earlier ids in the vector; the caller then returns the
        // refusal and drops the whole call.
        ids.push_back(element.get<std::int64_t>());
    }
    return std::nullopt;
}

// Browsers may pad base64url; the keys are kept without it.
std::string unpadded(std::string text) {
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

// Returns nullopt when the registration may go ahead, and rewrites the keys in call on the way.
// Needs an endpoint that has already passed isAcceptablePushEndpoint().
std::optional<HttpAnswer> checkSubscription(RpcCall& call, const RpcRules& rules) {
    // A key that is sent has at least one character, so empty means left out. One key without the
    // other is refused.
    if (call.p256dh.empty() != call.auth.empty())
        return postgrestError(400, "22023", "p_p256dh and p_auth go together");
    // Without keys this is a plain webhook, to which the list of push services does not apply.
    if (call.p256dh.empty())
        return std::nullopt;
    // Unpadding comes before validation, so that the form checked is also the form stored.
    call.p256dh = unpadded(std::move(call.p256dh));
    call.auth = unpadded(std::move(call.auth));
    if (!validSubscriptionKeys(call.p256dh, call.auth))
        return postgrestError(400, "22023",
                              "p_p256dh and p_auth must be the subscription's keys in base64url");
    // Without a host list every browser subscription is refused; allowLoopbackHttpPush skips the
    // list altogether.
    if (!rules.allowLoopbackHttpPush &&
        !(rules.webPushHosts && rules.webPushHosts->allows(endpointHost(call.endpoint))))
        return postgrestError(400, "22023",
                              "p_endpoint is not a push service this server posts to");
    return std::nullopt;
}

HttpAnswer thumpRows(const std::vector<StoredThump>& thumps) {
    nlohmann::json rows = nlohmann::json::array();
    for (const StoredThump& thump : thumps)
        rows.push_back(
            {{"id", thump.id}, {"pattern", thump.pattern}, {"from_name", thump.fromName}});
    // By default dump() throws on text that is not valid UTF-8; replace puts U+FFFD in its place,
    // so one odd name does not cost the caller all the rows.
    return HttpAnswer{200, rows.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

// felt_at is null until felt, as the SQL function answers.
HttpAnswer receiptRows(const std::vector<ThumpReceipt>& receipts) {
    nlohmann::json rows = nlohmann::json::array();
    for (const ThumpReceipt& receipt : receipts)
        rows.push_back({{"id", receipt.id},
                        {"delivered", receipt.delivered},
                        {"felt_at", receipt.feltAt.empty() ? nlohmann::json()
                                                           : nlohmann::json(receipt.feltAt)}});
    return HttpAnswer{200, rows.dump()};
}

} // namespace

// Gives one pair for each row of the table: the function's name and its parameter names, optional
// ones and p_ids included but not marked as such.
std::vector<std::pair<std::string, std::vector<std::string>>> rpcSignatures() {
    std::vector<std::pair<std::string, std::vector<std::string>>> signatures;
    for (const FunctionShape& shape : functions()) {
        std::vector<std::string> names;
        for (const std::vector<Parameter>* list : {&shape.parameters, &shape.optional})
            for (const Parameter& parameter : *list)
                names.emplace_back(parameter.name);
        if (shape.takesIds)
            names.emplace_back("p_ids");
        // Sorted only after all three sources are in, which gives the same order as the names in
        // functionNotFound().
        std::sort(names.begin(), names.end());
        signatures.emplace_back(shape.name, std::move(names));
    }
    return signatures;
}

HttpAnswer postgrestError(unsigned status, std::string_view code, std::string_view message,
                          std::string_view details, std::string_view hint) {
    // Empty details or hint become null rather than "", so the body has the same four keys
    // whatever was passed.
    const auto textOrNull = [](std::string_view text) {
        return text.empty() ? nlohmann::json() : nlohmann::json(std::string(text));
    };
    const nlohmann::json body{{"code", std::string(code)},
                              {"message", std::string(message)},
                              {"details", textOrNull(details)},
                              {"hint", textOrNull(hint)}};
    // The message can repeat a function name as the caller sent it, and replace keeps bytes that
    // are not UTF-8 from making dump() throw.
    return HttpAnswer{status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

std::size_t codePointCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Skips UTF-8 continuation bytes, which have the form 10xxxxxx. "é" is C3 A9: the first
        // byte counts and the second does not, which makes one.
        return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    }));
}

// Checks run from the outside in: nesting, JSON, function name, parameter names, text values, ids
// and last the push endpoint. The first failure is the answer, so moving a check changes which
// error a client sees.
std::variant<RpcCall, HttpAnswer> parseRpcCall(std::string_view function, std::string_view body,
                                               const RpcRules& rules) {
    // Works on the raw text, so a body nested too deeply is turned down before a JSON tree is
    // built from it.
    if (!withinJsonDepth(body))
        return postgrestError(400, "PGRST102", "Empty or invalid json",
                              "The request body is nested more than " +
                                  std::to_string(maxJsonDepth) + " levels deep.");
    // The false turns exceptions off; a syntax error comes back as a discarded value instead.
    const auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return postgrestError(400, "PGRST102", "Empty or invalid json",
                              "The request body must be a JSON object.");
    // A name repeated in the body appears once here, because the parsed object keeps one value per
    // key. The count below relies on that.
    std::vector<std::string> given;
    for (const auto& item : parsed.items())
        given.push_back(item.key());
    const auto& shapes = functions();
    const auto shape = std::find_if(shapes.begin(), shapes.end(),
                                    [&](const FunctionShape& s) { return s.name == function; });
    if (shape == shapes.end())
        return functionNotFound(function, given);
    // Optional names are counted only when present, so that leaving one out does not upset the
    // total.
    const auto optionalGiven = static_cast<std::size_t>(
        std::count_if(shape->optional.begin(), shape->optional.end(),
                      [&](const Parameter& p) { return parsed.contains(p.name); }));
    // With unique names, the right total and every expected name present leave no room for an
    // unknown one. ack_thumps expects 2 + 1 + 0 = 3, so a fourth name fails on the count, and a
    // misspelt p_me fails on contains().
    const bool namesMatch =
        given.size() == shape->parameters.size() + (shape->takesIds ? 1 : 0) + optionalGiven &&
        (!shape->takesIds || parsed.contains("p_ids")) &&
        std::all_of(shape->parameters.begin(), shape->parameters.end(),
                    [&](const Parameter& p) { return parsed.contains(p.name); });
    if (!namesMatch)
        return functionNotFound(function, given);

    RpcCall call;
    call.function = shape->function;
    // Only parameters that were sent are checked. An optional one left out keeps its field empty,
    // which checkSubscription() reads as absent.
    std::vector<Parameter> present = shape->parameters;
    for (const Parameter& parameter : shape->optional)
        if (parsed.contains(parameter.name))
            present.push_back(parameter);
    for (const Parameter& parameter : present) {
        const auto& value = parsed.at(parameter.name);
        if (!value.is_string())
            return postgrestError(400, "22023",
                                  std::string("invalid input for ") + parameter.name +
                                      ": expected a text value");
        const auto& text = value.get_ref<const std::string&>();
        // PostgreSQL text cannot hold NUL and libpq would cut the value there; the SQLite
        // store answers the same so that neither store sees a different code than was sent.
        if (text.find('\0') != std::string::npos)
            return postgrestError(400, "22P05", "unsupported Unicode escape sequence",
                                  "\\u0000 cannot be converted to text.");
        // Measured in code points, so 64 times "é" passes a limit of 64 although it takes 128
        // bytes.
        const std::size_t length = codePointCount(text);
        if (length < parameter.minLength || length > parameter.maxLength)
            return postgrestError(400, "22023",
                                  std::string(parameter.name) + " must be " +
                                      std::to_string(parameter.minLength) + " to " +
                                      std::to_string(parameter.maxLength) + " characters");
        call.*parameter.field = text;
    }
    if (shape->takesIds)
        if (auto refusal = readIds(parsed.at("p_ids"), call.ids))
            return *refusal;
    // The URL's form is checked before the subscription, which looks up the host taken from that
    // URL.
    if (call.function == RpcFunction::registerPush) {
        if (!isAcceptablePushEndpoint(call.endpoint, rules.allowLoopbackHttpPush))
            return postgrestError(400, "22023", "p_endpoint must be an https:// URL",
                                  "A plain https://host[:port]/path to a public host.");
        if (auto refusal = checkSubscription(call, rules))
            return *refusal;
    }
    return call;
}

// Turns a StoreError from any of the cases into a 503; other exceptions pass through to the
// caller.
RpcOutcome runRpcCall(Store& store, const RpcCall& call) {
    try {
        switch (call.function) {
        case RpcFunction::sendThump: {
            const Store::SentThump sent =
                store.sendThump(call.code, call.device, call.from, call.pattern, call.thumpId);
            // A repeat rang and was pushed the first time.
            if (!sent.stored)
                return RpcOutcome{HttpAnswer{204, {}}, {}, {}};
            // The one outcome that carries push targets and a thump id; the other cases leave both
            // empty.
            return RpcOutcome{HttpAnswer{204, {}}, store.pushTargets(call.code, call.device),
                              sent.id};
        }
        case RpcFunction::takeThumps:
            return RpcOutcome{thumpRows(store.takeThumps(call.code, call.device)), {}, {}};
        case RpcFunction::peekThumps:
            return RpcOutcome{thumpRows(store.peekThumps(call.code, call.device)), {}, {}};
        case RpcFunction::ackThumps:
            store.ackThumps(call.code, call.device, call.ids);
            return RpcOutcome{HttpAnswer{204, {}}, {}, {}};
        case RpcFunction::feltThumps:
            store.feltThumps(call.code, call.device, call.ids);
            return RpcOutcome{HttpAnswer{204, {}}, {}, {}};
        case RpcFunction::thumpReceipts:
            return RpcOutcome{receiptRows(store.thumpReceipts(call.code, call.device)), {}, {}};
        case RpcFunction::hasPush:
            // The body is a bare JSON true or false, not an object or a row.
            return RpcOutcome{
                HttpAnswer{200, store.hasPush(call.code, call.device) ? "true" : "false"}, {}, {}};
        case RpcFunction::registerPush:
            store.registerPush(call.code, call.device, {call.endpoint, call.p256dh, call.auth});
            return RpcOutcome{HttpAnswer{204, {}}, {}, {}};
        case RpcFunction::unregisterPush:
            store.unregisterPush(call.code, call.device);
            return RpcOutcome{HttpAnswer{204, {}}, {}, {}};
        }
    } catch (const StoreError& error) {
        // The client sees only the fixed 503 text. The store's own message travels beside the
        // answer in the outcome and is not part of the body.
        return RpcOutcome{storeUnavailable(), {}, {}, error.what()};
    }
    // Reached only when function holds a value without a case above. With no default in the
    // switch, compilers can warn about an enumerator that was forgotten.
    return RpcOutcome{storeUnavailable(), {}, {}, "unknown call"};
}

HttpAnswer storeUnavailable() {
    return postgrestError(503, "PGRST000", "The mailbox is not available right now");
}

} // namespace thrumlet::server
