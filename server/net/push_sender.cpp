// SPDX-License-Identifier: MIT
#include "net/push_sender.h"

#include "base/log.h"
#include "base/sized_thread.h"
#include "core/address_ranges.h"
#include "core/push_queue.h"
#include "core/redact.h"
#include "core/rpc.h"
#include "net/beast.h"
#include "push/vapid_key.h"
#include "push/web_push_message.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace thrumlet::server {
namespace {

namespace ssl = boost::asio::ssl;

// Set once per attempt, after the name is resolved, so connecting, the TLS handshake, sending and
// reading share these ten seconds.
constexpr auto deliveryTimeout = std::chrono::seconds(10);
// How long shutdown() waits for running deliveries before it stops the io_context under them.
constexpr auto shutdownGrace = std::chrono::milliseconds(500);
// Counts the first try too, so 2 means one retry.
constexpr int attempts = 2;
// How long a push service keeps a message for a phone that is off: a heartbeat older than a
// day is news for the mailbox, not for a notification.
constexpr std::string_view webPushTtl = "86400";
// RFC 8292 allows tokens of up to a day.
constexpr auto vapidTokenLifetime = std::chrono::hours(12);

// The origin a VAPID token is for: scheme, host and a port that is not the scheme's own.
std::string originOf(const PushEndpoint& url) {
    const bool ownPort = url.port == (url.tls ? "443" : "80");
    const std::string host =
        url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    return std::string(url.tls ? "https://" : "http://") + host + (ownPort ? "" : ":" + url.port);
}

// One request to one endpoint, the same for each attempt.
struct Message {
    PushTarget target;
    PushEndpoint url;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// The deliveries of one thump. Their failures make one log line, written when the last
// of them is done, however many endpoints failed.
class Batch {
public:
    explicit Batch(std::size_t endpoints) : endpoints_(endpoints) {}
    // Every delivery shares ownership of the batch, so this runs once the last of them is gone.
    // With 3 failures among 5 endpoints the line is the first failure followed by "2 more of 5
    // endpoints failed".
    ~Batch() {
        if (failed_ == 0)
            return;
        if (failed_ == 1)
            logWarning(firstFailure_);
        else
            logWarning(firstFailure_, "; ", failed_ - 1, " more of ", endpoints_,
                       " endpoints failed");
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    void failed(std::string line) {
        // Only the first line is kept; later failures just raise the count. No lock is needed, as
        // the calls come from handlers on the single push thread.
        if (failed_++ == 0)
            firstFailure_ = std::move(line);
    }

private:
    std::size_t endpoints_;
    std::size_t failed_ = 0;
    std::string firstFailure_;
};

// One attempt at sending one message: resolve, check the addresses, connect, then write the
// request and read the answer. Each pending operation holds a shared_ptr to the object, so it
// lives exactly as long as something is outstanding. An attempt ends either by calling done_ or by
// handing everything to a new Delivery in retry(), never both.
class Delivery : public std::enable_shared_from_this<Delivery> {
public:
    // Called once, with whether the endpoint took the push.
    using Done = std::function<void(bool delivered)>;

    Delivery(net::io_context& io, ssl::context& tls, std::shared_ptr<const Message> message,
             bool allowNonPublic, std::shared_ptr<Batch> batch, Done done, PushSender::Gone gone)
        : io_(io), tls_(tls), message_(std::move(message)), allowNonPublic_(allowNonPublic),
          batch_(std::move(batch)), done_(std::move(done)), gone_(std::move(gone)),
          resolver_(net::make_strand(io)) {}

    void start() {
        // The first attempt becomes number 1. A retry copies the old number before start(), so it
        // becomes 2.
        ++attempt_;
        resolver_.async_resolve(message_->url.host, message_->url.port,
                                [self = shared_from_this()](beast::error_code error,
                                                            tcp::resolver::results_type results) {
                                    if (error)
                                        return self->failed("resolve", error);
                                    // The check is made on the resolved addresses, not on the
                                    // name, and connect() uses these same results. Resolving again
                                    // later could give addresses that were never checked.
                                    if (!self->allowNonPublic_ && !allPublic(results))
                                        return self->refused();
                                    self->connect(results);
                                });
    }

private:
    void connect(const tcp::resolver::results_type& results) {
        const PushEndpoint& url = message_->url;
        request_ = {};
        request_.method(http::verb::post);
        request_.target(url.target);
        request_.version(11);
        request_.set(http::field::host, url.host);
        request_.set(http::field::user_agent, "thrumlet-server");
        request_.set(http::field::content_type, message_->contentType);
        for (const auto& [name, value] : message_->headers)
            request_.set(name, value);
        request_.body() = message_->body;
        // Derives Content-Length from the body, so it has to come after the body is set.
        request_.prepare_payload();
        if (url.tls) {
            tlsStream_.emplace(net::make_strand(io_), tls_);
            // Names the host in the TLS handshake (SNI), so that a server with several
            // certificates can pick the right one. It must be set before the handshake starts;
            // OpenSSL returns 1 on success.
            if (SSL_ctrl(tlsStream_->native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME,
                         TLSEXT_NAMETYPE_host_name, const_cast<char*>(url.host.data())) != 1)
                return failed("tls", beast::error_code(static_cast<int>(::ERR_get_error()),
                                                       net::error::get_ssl_category()));
            // Peer verification alone accepts a valid certificate for any host; this also requires
            // that it was issued for the host in the URL.
            tlsStream_->set_verify_callback(ssl::host_name_verification(url.host));
            auto& tcpLayer = beast::get_lowest_layer(*tlsStream_);
            // The time-out belongs to the TCP layer beneath TLS, so it also ends a handshake or
            // read that stalls.
            tcpLayer.expires_after(deliveryTimeout);
            tcpLayer.async_connect(results, [self = shared_from_this()](beast::error_code error,
                                                                        const tcp::endpoint&) {
                if (error)
                    return self->failed("connect", error);
                // The inner handler takes its own copy of self, since the outer one ends as soon
                // as the handshake is started.
                self->tlsStream_->async_handshake(
                    ssl::stream_base::client, [self](beast::error_code handshakeError) {
                        if (handshakeError)
                            return self->failed("tls", handshakeError);
                        self->exchange(*self->tlsStream_);
                    });
            });
        } else {
            plainStream_.emplace(net::make_strand(io_));
            plainStream_->expires_after(deliveryTimeout);
            plainStream_->async_connect(
                results,
                [self = shared_from_this()](beast::error_code error, const tcp::endpoint&) {
                    if (error)
                        return self->failed("connect", error);
                    self->exchange(*self->plainStream_);
                });
        }
    }

    // Written once for both kinds of stream. The reference stays valid because the stream is a
    // member of this object and both handlers hold self; the request, buffer and response are
    // members for the same reason.
    template <typename Stream> void exchange(Stream& stream) {
        http::async_write(
            stream, request_,
            [self = shared_from_this(), &stream](beast::error_code error, std::size_t) {
                if (error)
                    return self->failed("send", error);
                http::async_read(stream, self->buffer_, self->response_,
                                 [self](beast::error_code readError, std::size_t) {
                                     if (readError)
                                         return self->failed("read", readError);
                                     self->answered();
                                 });
            });
    }

    // A name that resolves to this machine or a private network is not contacted at all.
    static bool allPublic(const tcp::resolver::results_type& results) {
        // One non-public address refuses the whole name, because connecting may try each address
        // in turn.
        for (const auto& entry : results)
            if (isNonPublicHost(entry.endpoint().address().to_string()))
                return false;
        return true;
    }

    void answered() {
        const unsigned status = response_.result_int();
        if (status >= 200 && status < 300)
            return done_(true);
        // The browser dropped the subscription (uninstalled, permission taken back): it
        // never comes back, so it is not tried again.
        if (message_->target.subscription.webPush() && (status == 404 || status == 410)) {
            logInfo("push subscription at ", redactedEndpoint(endpoint()), " is gone (HTTP ",
                    status, "); removed");
            gone_(message_->target);
            // Reported as delivered so that the queue does not record a failure for an endpoint
            // that has just been handed to gone_.
            return done_(true);
        }
        // Any other status, redirects included, gets the same single retry as a network error.
        if (attempt_ < attempts)
            return retry();
        batch_->failed("push to " + redactedEndpoint(endpoint()) + " was answered with HTTP " +
                       std::to_string(status));
        done_(false);
    }

    const std::string& endpoint() const { return message_->target.subscription.endpoint; }

    // Common end for errors before a complete answer arrived; step names the stage for the log.
    // The retry starts at once, and only the last attempt's error reaches the batch.
    void failed(const char* step, const beast::error_code& error) {
        if (attempt_ < attempts)
            return retry();
        batch_->failed("push to " + redactedEndpoint(endpoint()) + " failed (" + step + ": " +
                       error.message() + ")");
        done_(false);
    }

    // Not retried, unlike other failures: the outcome is a decision about the address, not a
    // passing error.
    void refused() {
        batch_->failed("push to " + redactedEndpoint(endpoint()) +
                       " refused (the host is on this machine or a private network)");
        done_(false);
    }

    // Starts over with a new object, because the stream, buffer and response may be left half
    // used. The message, batch and callbacks are passed on, so done_ is called by the last attempt
    // only, and this object goes away once its handler returns.
    void retry() {
        auto next =
            std::make_shared<Delivery>(io_, tls_, message_, allowNonPublic_, batch_, done_, gone_);
        next->attempt_ = attempt_;
        next->start();
    }

    net::io_context& io_;
    ssl::context& tls_;
    // Shared and constant, so a retry sends the same bytes without encrypting or signing again.
    std::shared_ptr<const Message> message_;
    bool allowNonPublic_;
    std::shared_ptr<Batch> batch_;
    Done done_;
    PushSender::Gone gone_;
    tcp::resolver resolver_;
    // At most one of the two streams is made, chosen by url.tls in connect().
    std::optional<beast::ssl_stream<beast::tcp_stream>> tlsStream_;
    std::optional<beast::tcp_stream> plainStream_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
    beast::flat_buffer buffer_;
    int attempt_ = 0;
};

} // namespace

// Owns the push thread and what runs on it. One thread runs the io_context, so the queue and the
// batches need no locks; other threads reach them only by posting. The mutex and condition
// variable serve one purpose, telling shutdown() that the thread's run() has returned.
struct PushSender::Impl {
    Impl(bool allowHttp, const VapidKey& key, const std::string& subject)
        : allowLoopbackHttp(allowHttp), vapid(key), vapidSubject(subject) {
        tls.set_default_verify_paths();
        tls.set_verify_mode(ssl::verify_peer);
        // Started in the constructor's body, not in the initializer list, since the thread uses
        // the members declared after it.
        thread.emplace([this] {
            io.run();
            // The flag is set under the lock, so shutdown() cannot miss the wake-up between
            // testing it and starting to wait.
            const std::lock_guard lock(stoppedMutex);
            stopped = true;
            stoppedWake.notify_all();
        });
    }

    // The request for one target: the notice as JSON for a webhook, encrypted and signed for
    // a browser subscription. None when the subscription's keys cannot be used.
    std::shared_ptr<const Message> message(PushTarget target, const PushEndpoint& url,
                                           const std::string& notice) const {
        auto made = std::make_shared<Message>(Message{std::move(target), url, {}, {}, {}});
        // Read from the new message, because target has been moved from by now.
        const PushSubscription& subscription = made->target.subscription;
        if (!subscription.webPush()) {
            made->contentType = "application/json";
            made->body = notice;
            return made;
        }
        auto sealed = encryptWebPush(notice, subscription.p256dh, subscription.auth);
        if (!sealed)
            return nullptr;
        made->contentType = "application/octet-stream";
        made->body = std::move(*sealed);
        // The token is signed here, once per target, for the origin of that endpoint. Its twelve
        // hours start now, so they also cover time spent waiting in the queue and a retry.
        made->headers = {{"Content-Encoding", "aes128gcm"},
                         {"TTL", std::string(webPushTtl)},
                         {"Urgency", "high"},
                         {"Authorization", vapid.authorization(originOf(url), vapidSubject,
                                                               std::chrono::system_clock::now(),
                                                               vapidTokenLifetime)}};
        return made;
    }

    bool allowLoopbackHttp;
    const VapidKey& vapid;
    std::string vapidSubject;
    // On the push thread only. Bounds the descriptors pushes hold, and shares them out.
    PushQueue queue;
    net::io_context io;
    ssl::context tls{ssl::context::tls_client};
    // Keeps run() from returning while no push is under way; shutdown() releases it.
    net::executor_work_guard<net::io_context::executor_type> work{io.get_executor()};
    // Empty once shutdown() has joined it, which is how a second call knows there is nothing to
    // do.
    std::optional<SizedThread> thread;
    std::mutex stoppedMutex;
    std::condition_variable stoppedWake;
    bool stopped = false;
};

PushSender::PushSender(bool allowLoopbackHttp, const VapidKey& vapid,
                       const std::string& vapidSubject)
    : impl_(std::make_unique<Impl>(allowLoopbackHttp, vapid, vapidSubject)) {}

PushSender::~PushSender() {
    // Does nothing when shutdown() was already called.
    shutdown();
}

void PushSender::deliver(std::vector<PushTarget> targets, const PushNotice& notice, Gone gone) {
    // With the replace handler, text that is not valid UTF-8 gets replacement characters; the
    // default handler would throw.
    std::string body =
        nlohmann::json{{"code", notice.code}, {"from", notice.from}, {"pattern", notice.pattern}}
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The caller's thread only builds the JSON. Everything that touches the queue runs on the push
    // thread, so the captured values must be owned by the handler.
    net::post(impl_->io, [this, targets = std::move(targets), code = notice.code,
                          body = std::move(body), gone = std::move(gone)]() mutable {
        Impl& impl = *impl_;
        auto batch = std::make_shared<Batch>(targets.size());
        for (PushTarget& target : targets) {
            // Checked again here: the endpoint may have been stored under other rules.
            const std::string endpoint = target.subscription.endpoint;
            const auto url = parsePushEndpoint(endpoint);
            if (!url || !isAcceptablePushEndpoint(endpoint, impl.allowLoopbackHttp))
                continue;
            // Tested before the message is built, so an endpoint in back-off costs no encryption
            // or signature.
            if (impl.queue.backedOff(endpoint)) {
                batch->failed("push to " + redactedEndpoint(endpoint) +
                              " skipped (it failed less than a minute ago)");
                continue;
            }
            auto message = impl.message(std::move(target), *url, body);
            if (!message) {
                batch->failed("push to " + redactedEndpoint(endpoint) +
                              " skipped (the subscription's keys cannot be used)");
                continue;
            }
            // Runs after the last attempt, not after each one, so a delivery keeps its place in
            // the queue's count through its retry. Holding impl by reference works because
            // shutdown() joins the push thread before Impl is destroyed.
            auto done = [&impl, code, endpoint](bool delivered) {
                if (!delivered)
                    impl.queue.failed(endpoint);
                impl.queue.finished(code);
            };
            auto delivery =
                std::make_shared<Delivery>(impl.io, impl.tls, std::move(message),
                                           impl.allowLoopbackHttp, batch, std::move(done), gone);
            // The queue gets a function to call, not a started delivery. That function owns the
            // delivery, which keeps it alive while it waits and lets start() use
            // shared_from_this().
            if (impl.queue.admit(code, [delivery] { delivery->start(); }) ==
                PushQueue::Admission::refused)
                batch->failed("push to " + redactedEndpoint(endpoint) +
                              " dropped (too many pushes waiting)");
        }
    });
}

// A push is only a nudge (the thump waits in the mailbox), so stopping does not wait for
// endpoints that are slow to answer: what waits is dropped, what runs gets a moment.
void PushSender::shutdown() {
    Impl& impl = *impl_;
    if (!impl.thread)
        return;
    // Posted because the queue belongs to the push thread, and before the guard is released: an
    // idle run() could otherwise return first and leave this handler unrun.
    net::post(impl.io, [&impl] {
        if (const std::size_t dropped = impl.queue.dropWaiting())
            logInfo("dropped ", dropped, " pushes waiting at shutdown");
    });
    // From here run() returns by itself once the running deliveries are done.
    impl.work.reset();
    {
        std::unique_lock lock(impl.stoppedMutex);
        // True as soon as the thread reports its end. After 500 milliseconds without that, the
        // context is stopped and the remaining handlers no longer run.
        if (!impl.stoppedWake.wait_for(lock, shutdownGrace, [&] { return impl.stopped; }))
            impl.io.stop();
    }
    impl.thread->join();
    impl.thread.reset();
}

} // namespace thrumlet::server
