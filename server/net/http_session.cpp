// SPDX-License-Identifier: MIT
#include "net/http_session.h"

#include "base/device_key.h"
#include "base/log.h"
#include "core/client_address.h"
#include "core/doorbell.h"
#include "core/join_page.h"
#include "core/rpc.h"
#include "core/url_parts.h"
#include "core/web_site.h"
#include "net/beast.h"
#include "net/push_sender.h"
#include "net/tls_greeting.h"
#include "net/tls_identity.h"
#include "net/websocket_session.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

namespace thrumlet::server {
namespace {

// Serves HTTP/1.1 on one accepted connection, plain or TLS, until it closes or becomes a
// websocket. A session loops through reading a request, routing it and writing an answer, and goes
// back to reading while keep-alive holds. RPC calls leave this loop for the store and come back to
// the stream's executor with their result. Pending handlers own the session through shared
// pointers, while the registry only holds a weak one for shutdown. The flags for busy, handshaking
// and closing belong to the stream's executor and decide whether a shutdown request cancels the
// stream or waits for the answer.
constexpr std::size_t maxBodyBytes = 16 * 1024;
constexpr std::size_t maxHeaderBytes = 16 * 1024;
// Applied afresh to the TLS handshake, to reading a request and to writing an answer. The read
// deadline also covers the idle wait between two requests on a kept-alive connection.
constexpr auto requestTimeout = std::chrono::seconds(15);
constexpr auto closeTimeout = std::chrono::seconds(1);
constexpr std::string_view realtimePath = "/realtime/v1/websocket";
constexpr std::string_view rpcPrefix = "/rest/v1/rpc/";
constexpr std::string_view joinPrefix = "/join/";

// Both views point into the request's target text, so a Target must not outlive that text.
struct Target {
    std::string_view path;
    std::string_view query;
};

// Cuts at the first question mark only: "/a?x=1?2" gives path "/a" and query "x=1?2". Without a
// mark the query is empty.
Target splitTarget(std::string_view target) {
    const auto mark = target.find('?');
    if (mark == std::string_view::npos)
        return {target, {}};
    return {target.substr(0, mark), target.substr(mark + 1)};
}

// Decodes form-style text, where a plus means a space. "%41+b" becomes "A b": 4 * 16 + 1 is 65,
// the letter A, and the index skips both digits. A malformed or cut-off escape is copied as it
// stands.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text. For "%4" the test is 0 + 2 < 2, which fails, so
        // the percent sign is copied literally.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexDigitValue(text[i + 1]);
            const int low = hexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i] == '+' ? ' ' : text[i]);
    }
    return out;
}

// The first pair with the name wins, and names are compared without decoding. A name without an
// equals sign gives an empty string, while a missing name gives nullopt.
std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const auto end = query.find('&');
        // For the last pair, end is npos and substr takes all that is left.
        const std::string_view pair = query.substr(0, end);
        const auto equals = pair.find('=');
        if (pair.substr(0, equals) == name)
            return percentDecoded(equals == std::string_view::npos ? std::string_view()
                                                                   : pair.substr(equals + 1));
        if (end == std::string_view::npos)
            break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// Compares without an early exit, so the key cannot be guessed from answer times.
bool sameKey(std::string_view given, std::string_view expected) {
    // Without a configured key nothing is accepted. The return also keeps the modulo below from
    // dividing by zero.
    if (expected.empty())
        return false;
    // Later steps only add bits, so a length mismatch can't be undone. Given "abab" against "ab",
    // the wrapped bytes all match, yet the starting 1 still refuses it.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i % expected.size()]);
    return difference == 0;
}

// Every line of a header, joined as one list.
std::string joinedHeader(const http::request<http::string_body>& request, std::string_view name) {
    std::string joined;
    // A list header may be spread over several lines of the same name. Lines "a" and "b, c" come
    // out as "a,b, c", in the order received.
    for (auto [line, end] = request.equal_range(name); line != end; ++line) {
        if (!joined.empty())
            joined += ',';
        joined += std::string_view(line->value());
    }
    return joined;
}

std::string errorBody(const char* message) {
    return nlohmann::json{{"error", message}}.dump();
}

// The same protocol over a plain TCP stream or a TLS one (Stream is one of the two).
template <typename Stream>
class HttpSession : public Closable, public std::enable_shared_from_this<HttpSession<Stream>> {
    using std::enable_shared_from_this<HttpSession<Stream>>::shared_from_this;

public:
    // The pack is empty for a plain stream and carries the TLS context for a TLS one, so one
    // constructor serves both.
    template <typename... TlsContext>
    HttpSession(tcp::socket socket, ServerContext& context, std::shared_ptr<ConnectionSlot> slot,
                TlsContext&... tls)
        : stream_(std::move(socket), tls...), context_(context), slot_(std::move(slot)) {}
    // The registry is keyed by this raw address, so the entry has to go before the memory can be
    // reused by another session.
    ~HttpSession() override { context_.sessions.remove(this); }

    // greeting: what the TLS client sent before its stream was made, its first record.
    void start(std::string greeting = {}) {
        // Kept in a member because the handshake reads from it asynchronously, after this call has
        // returned.
        greeting_ = std::move(greeting);
        context_.sessions.add(shared_from_this());
        // From here the session's state is touched on the stream's executor. The captured pointer
        // keeps the session alive until the first asynchronous step holds its own.
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if constexpr (std::is_same_v<Stream, TlsStream>)
                self->handshake();
            else
                self->readRequest();
        });
    }

    // A call in flight is answered first; a connection still in its TLS handshake has asked
    // for nothing yet and goes at once.
    void close() override {
        // The caller may be on another thread, so the flags are read and set on the stream's
        // executor.
        net::post(stream_.get_executor(), [self = shared_from_this()] {
            self->closing_ = true;
            // Cancelling makes a pending read fail, and onRead then shuts the connection down.
            // When a call or answer is under way, closing_ alone ends the connection afterwards.
            if (!self->busy_ || self->handshaking_)
                beast::get_lowest_layer(self->stream_).cancel();
        });
    }

private:
    // A handshake that stalls is cut off like a request that stalls; the connection holds its
    // address's slot meanwhile.
    void handshake() {
        busy_ = true;
        handshaking_ = true;
        beast::get_lowest_layer(stream_).expires_after(requestTimeout);
        // The greeting has already been taken off the socket, so it is handed to the handshake as
        // input; otherwise the TLS engine would miss the client's first record.
        stream_.async_handshake(net::ssl::stream_base::server, net::buffer(greeting_),
                                [self = shared_from_this()](beast::error_code error, std::size_t) {
                                    self->busy_ = false;
                                    self->handshaking_ = false;
                                    // Swapping with an empty string gives the memory back, where
                                    // clear() could keep the capacity for the life of the
                                    // connection.
                                    std::string().swap(self->greeting_);
                                    if (error) {
                                        // No TLS session was established, so there is no closing
                                        // exchange to make and the socket is closed directly.
                                        beast::get_lowest_layer(self->stream_).close();
                                        return;
                                    }
                                    self->readRequest();
                                });
    }

    void readRequest() {
        // Catches a close() that arrived while an answer with keep-alive was already being
        // written.
        if (closing_) {
            shutdown();
            return;
        }
        // A Beast parser handles one message only, so each request gets a new one. buffer_ stays,
        // as it may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(maxHeaderBytes);
        parser_->body_limit(maxBodyBytes);
        beast::get_lowest_layer(stream_).expires_after(requestTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             self->onRead(error);
                         });
    }

    // Routes in a fixed order: websocket upgrade, RPC prefix, the site's own pages, join links,
    // then 404. The first match answers.
    void onRead(beast::error_code error) {
        if (error == http::error::body_limit) {
            // The rest of the oversized body is still unread and would be taken for the next
            // request, so the connection ends after this answer.
            keepAlive_ = false;
            answer(postgrestError(413, "PGRST413", "Payload too large",
                                  "Request bodies are limited to 16 KiB."));
            return;
        }
        // Covers the client's normal close, a timeout, a cancel from close() and malformed or
        // oversized headers; none of these gets an HTTP answer.
        if (error) {
            shutdown();
            return;
        }
        http::request<http::string_body> request = parser_->release();
        keepAlive_ = request.keep_alive();
        const Target target = splitTarget(request.target());
        if (websocket::is_upgrade(request)) {
            upgrade(std::move(request), target);
            return;
        }
        if (target.path.substr(0, rpcPrefix.size()) == rpcPrefix) {
            callRpc(request, target.path.substr(rpcPrefix.size()));
            return;
        }
        const auto ifNoneMatch = request.find(http::field::if_none_match);
        // An empty result means the site has nothing for this path, and routing goes on.
        if (auto page = context_.site.answer(request.method_string(), target.path,
                                             ifNoneMatch == request.end() ? std::string_view()
                                                                          : ifNoneMatch->value())) {
            answerPage(std::move(*page));
            return;
        }
        // Only GET is served here; another method on a join link falls through to the 404.
        if (target.path.substr(0, joinPrefix.size()) == joinPrefix &&
            request.method() == http::verb::get) {
            const ServerOptions& options = context_.options;
            const auto host = request.find(http::field::host);
            answer(joinPage(joinPathCode(target.path),
                            {options.publicUrl, options.key, options.downloadUrl,
                             context_.site.hasSection("/app/")},
                            host == request.end() ? std::string_view() : host->value(),
                            std::is_same_v<Stream, TlsStream>));
            return;
        }
        answer(HttpAnswer{404, errorBody("not found")});
    }

    // The first source present decides: the apikey header, then x-api-key, then the query. A wrong
    // header is not rescued by a right key in the query.
    bool keyAccepted(const http::request<http::string_body>& request, const Target& target) const {
        std::optional<std::string> key;
        if (const auto header = request.find("apikey"); header != request.end())
            key = std::string(header->value());
        else if (const auto other = request.find("x-api-key"); other != request.end())
            key = std::string(other->value());
        else
            key = queryValue(target.query, "apikey");
        return key && sameKey(*key, context_.options.key);
    }

    // The limiter key of the client behind one request.
    std::string clientKey(const http::request<http::string_body>& request) const {
        // A direct connection keeps the key it was counted under. Behind a trusted proxy the key
        // is worked out anew for each request, since one connection can carry several clients.
        if (!slot_->proxied())
            return slot_->address();
        return limiterKey(context_.options.trustedProxies.clientAddress(
            slot_->peer(), joinedHeader(request, "X-Forwarded-For"),
            joinedHeader(request, "Forwarded")));
    }

    // Checks path, key, version, shutdown and the client's connection share before handing over.
    // Apart from the wrong path, each refusal also ends the connection.
    void upgrade(http::request<http::string_body> request, const Target& target) {
        if (target.path != realtimePath) {
            answer(HttpAnswer{404, errorBody("not found")});
            return;
        }
        if (!keyAccepted(request, target)) {
            keepAlive_ = false;
            answer(HttpAnswer{401, errorBody("missing or invalid apikey")});
            return;
        }
        // A missing vsn turns into an empty string, which parseProtocolVersion takes as 1.0.0.
        const auto version = parseProtocolVersion(queryValue(target.query, "vsn").value_or(""));
        if (!version) {
            keepAlive_ = false;
            answer(HttpAnswer{400, errorBody("unsupported protocol version")});
            return;
        }
        if (context_.stopping) {
            shutdown();
            return;
        }
        // Direct connections were counted when their slot was made. A proxied one is charged here,
        // once it belongs to a single client for good.
        if (slot_->proxied() && !slot_->countFor(clientKey(request))) {
            keepAlive_ = false;
            answer(HttpAnswer{429, errorBody("too many connections from this address")});
            return;
        }
        // The read deadline stays armed on the stream and would otherwise cut off the websocket
        // later.
        beast::get_lowest_layer(stream_).expires_never();
        // A client may send its first frames in the same write as the request.
        std::string readAhead = beast::buffers_to_string(buffer_.data());
        // The stream and the slot move out, so nothing may use them here afterwards. The address
        // stays counted because the slot lives on in the websocket session, while this object is
        // released with its last handler.
        startWebSocketSession(std::move(stream_), std::move(request), std::move(readAhead),
                              *version, context_, std::move(slot_));
    }

    // Checks run in order: method, key, call rate, parsing, then the code and device limits, which
    // need the parsed call. A refusal here does not itself end keep-alive.
    void callRpc(const http::request<http::string_body>& request, std::string_view function) {
        if (request.method() != http::verb::post) {
            answer(postgrestError(405, "PGRST117", "Unsupported HTTP method"));
            return;
        }
        // The empty target leaves only the headers to carry the key, so a key in an RPC query
        // string is not considered.
        if (!keyAccepted(request, Target{})) {
            answer(postgrestError(401, "PGRST301", "Invalid API key",
                                  "The apikey header is missing or wrong."));
            return;
        }
        const std::string client = clientKey(request);
        if (!context_.limiter.allowRpc(client)) {
            answer(postgrestError(429, "PGRST429", "Too many requests",
                                  "This address made too many calls; try again in a minute."));
            return;
        }
        auto parsed = parseRpcCall(
            function, request.body(),
            RpcRules{context_.options.allowLoopbackHttpPush, &context_.options.webPushHosts});
        if (auto* refusal = std::get_if<HttpAnswer>(&parsed)) {
            answer(std::move(*refusal));
            return;
        }
        if (!context_.limiter.allowCode(client, std::get<RpcCall>(parsed).code)) {
            answer(postgrestError(429, "PGRST429", "Too many requests",
                                  "This address used too many pairing codes; try again later."));
            return;
        }
        if (!context_.limiter.allowDevice(client, std::get<RpcCall>(parsed).device)) {
            answer(postgrestError(429, "PGRST429", "Too many requests",
                                  "This address used too many device ids; try again later."));
            return;
        }
        // Set before the work leaves this executor, so that close() waits for the answer instead
        // of cancelling the stream.
        busy_ = true;
        // Copied first, because the arguments of the call below may be evaluated in any order and
        // the lambda moves the parsed call away.
        std::string code = std::get<RpcCall>(parsed).code;
        // The first lambda works on the store and returns a completion that learns whether the
        // commit succeeded. The work guard keeps the stream's executor from running out of work
        // meanwhile, as no stream operation is pending.
        context_.store.post(
            [self = shared_from_this(), call = std::get<RpcCall>(std::move(parsed)),
             work = net::make_work_guard(stream_.get_executor())](
                Store& store) -> StoreExecutor::Completion {
                auto outcome = std::make_shared<RpcOutcome>(runRpcCall(store, call));
                if (!outcome->storeFailure.empty())
                    self->context_.store.callFailed(outcome->storeFailure);
                // Answered only after the commit: a 2xx means the thump is on disk.
                return [self, call, outcome, work](bool committed) {
                    // Replacing the whole outcome also drops the stored id and push targets, so a
                    // failed commit rings no doorbell and sends no push.
                    if (!committed)
                        *outcome = RpcOutcome{storeUnavailable(), {}, {}};
                    // Rung as soon as the thump is on disk, before the sender has its answer.
                    if (outcome->storedId)
                        self->context_.hub.broadcast(codeTopic(call.code),
                                                     thumpDoorbell(call.code, *outcome->storedId,
                                                                   call.pattern, call.from,
                                                                   deviceKey(call.device)));
                    if (!outcome->pushTargets.empty())
                        self->push(call, std::move(outcome->pushTargets));
                    // answer() changes the flags and starts a write, so it has to run on the
                    // stream's executor.
                    net::post(self->stream_.get_executor(),
                              [self, outcome] { self->answer(std::move(outcome->answer)); });
                };
            },
            std::move(code));
    }

    // A browser on the channel hears the doorbell; the others get a push.
    void push(const RpcCall& call, std::vector<PushTarget> targets) {
        targets = targetsAway(std::move(targets),
                              context_.hub.presenceKeys("realtime:thrumlet-" + call.code));
        if (targets.empty())
            return;
        // The callback captures the store and the code, not the session, so a slow push does not
        // hold the connection open. The store must outlive the delivery.
        StoreExecutor& store = context_.store;
        context_.push.deliver(
            std::move(targets), PushNotice{call.code, call.from, call.pattern},
            [&store, code = call.code](const PushTarget& gone) {
                // The code and target are copied because this job can run after the callback has
                // returned. A StoreError is only logged, since the client's call does not depend
                // on this cleanup.
                store.post([code, gone](Store& s) -> StoreExecutor::Completion {
                    try {
                        s.removeGonePush(code, gone.device, gone.subscription.endpoint);
                    } catch (const StoreError& error) {
                        logWarning("gone push subscription not removed: ", error.what());
                    }
                    return {};
                });
            });
    }

    void answer(HttpAnswer content) {
        // Also marks answers that never went through the store, so close() does not cut a response
        // off halfway.
        busy_ = true;
        // async_write only refers to the message, so the handler shares ownership until the write
        // is done. The 11 is Beast's notation for HTTP/1.1.
        auto response = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(content.status), 11);
        response->set(http::field::server, "thrumlet-server");
        for (const auto& [name, value] : content.headers)
            response->set(name, value);
        if (!content.body.empty()) {
            response->set(http::field::content_type, content.contentType.empty()
                                                         ? "application/json; charset=utf-8"
                                                         : content.contentType);
            response->body() = std::move(content.body);
        }
        // The client's wish holds only while neither this session nor the server is stopping. The
        // write handler reads the flag back from the response to choose between another read and
        // shutdown.
        response->keep_alive(keepAlive_ && !closing_ && !context_.stopping);
        // Sets Content-Length from the body, which a kept-alive client needs to find the end of
        // the answer. It must follow the body assignment.
        response->prepare_payload();
        beast::get_lowest_layer(stream_).expires_after(requestTimeout);
        http::async_write(
            stream_, *response,
            [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                self->busy_ = false;
                if (error || !response->keep_alive()) {
                    self->shutdown();
                    return;
                }
                self->readRequest();
            });
    }

    // Sends page bytes through a span without copying them. The response owns only the pointer and
    // size, so the bytes must stay valid until the write ends.
    void answerPage(WebAnswer page) {
        busy_ = true;
        auto response = std::make_shared<http::response<http::span_body<const char>>>(
            static_cast<http::status>(page.status), 11);
        response->set(http::field::server, "thrumlet-server");
        for (const auto& [name, value] : page.headers)
            response->set(name, value);
        response->keep_alive(keepAlive_ && !closing_ && !context_.stopping);
        // The length is stated even when the body is left out, as for an answer to HEAD. A 304
        // carries no length here.
        if (page.status != 304)
            response->content_length(page.body.size());
        if (page.sendBody)
            response->body() = {page.body.data(), page.body.size()};
        beast::get_lowest_layer(stream_).expires_after(requestTimeout);
        http::async_write(
            stream_, *response,
            [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                self->busy_ = false;
                if (error || !response->keep_alive()) {
                    self->shutdown();
                    return;
                }
                self->readRequest();
            });
    }

    void shutdown() {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            // The TLS closing exchange waits for the peer, so it gets one second before the socket
            // is closed anyway.
            beast::get_lowest_layer(stream_).expires_after(closeTimeout);
            stream_.async_shutdown([self = shared_from_this()](beast::error_code) {
                beast::get_lowest_layer(self->stream_).close();
            });
        } else {
            // The peer may already be gone, in which case a failed shutdown changes nothing, as
            // the close follows regardless.
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            stream_.close();
        }
    }

    Stream stream_;
    std::string greeting_;
    // Bytes read beyond one request stay here for the next one, or go to the websocket session as
    // its read-ahead.
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    ServerContext& context_;
    // Holding the slot keeps the connection counted; it is released with the session unless an
    // upgrade moves it on.
    std::shared_ptr<ConnectionSlot> slot_;
    // Taken from each request as it is read; a refusal that must end the connection sets it to
    // false before answering.
    bool keepAlive_ = true;
    // True during the handshake, a store call or the writing of an answer, and false while a
    // request is awaited.
    bool busy_ = false;
    bool handshaking_ = false;
    // Never reset, so a close request that arrives at any point still ends the connection at the
    // next check.
    bool closing_ = false;
};

} // namespace

void startHttpSession(tcp::socket socket, ServerContext& context,
                      std::shared_ptr<ConnectionSlot> slot) {
    if (context.tls) {
        // The session is made only after the greeting has arrived. Until then the callback holds
        // the slot, so a silent client still counts against its address.
        awaitTlsGreeting(
            std::move(socket), context,
            [&context, slot = std::move(slot)](tcp::socket greeted, std::string greeting) {
                // Asked for at each greeted connection rather than kept from startup, so a new
                // session uses the identity current at that moment.
                const auto tls = context.tls->current();
                std::make_shared<HttpSession<TlsStream>>(std::move(greeted), context, slot, *tls)
                    ->start(std::move(greeting));
            });
        return;
    }
    std::make_shared<HttpSession<beast::tcp_stream>>(std::move(socket), context, std::move(slot))
        ->start();
}

} // namespace thrumlet::server
