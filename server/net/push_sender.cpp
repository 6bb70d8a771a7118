// SPDX-License-Identifier: MIT
#include "net/push_sender.h"

#include "core/log.h"
#include "core/redact.h"
#include "core/rpc.h"
#include "core/sized_thread.h"
#include "net/beast.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <nlohmann/json.hpp>
#include <optional>

namespace thrumlet::server {
namespace {

namespace ssl = boost::asio::ssl;

constexpr auto deliveryTimeout = std::chrono::seconds(10);
constexpr int attempts = 2;

struct Url {
    bool tls = true;
    std::string host;
    std::string port;
    std::string target;
};

std::optional<Url> parseUrl(const std::string& text) {
    Url url;
    std::string_view rest = text;
    if (rest.rfind("https://", 0) == 0) {
        rest.remove_prefix(8);
    } else if (rest.rfind("http://", 0) == 0) {
        url.tls = false;
        rest.remove_prefix(7);
    } else {
        return std::nullopt;
    }
    const auto pathStart = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, pathStart);
    url.target = pathStart == std::string_view::npos ? "/" : std::string(rest.substr(pathStart));
    if (const auto hash = url.target.find('#'); hash != std::string::npos)
        url.target.erase(hash);
    if (url.target.empty() || url.target.front() != '/')
        url.target.insert(0, "/");
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':')
            port = authority.substr(close + 2);
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty())
        return std::nullopt;
    url.host = std::string(host);
    url.port = port.empty() ? (url.tls ? "443" : "80") : std::string(port);
    return url;
}

class Delivery : public std::enable_shared_from_this<Delivery> {
public:
    Delivery(net::io_context& io, ssl::context& tls, std::string endpoint, Url url,
             std::shared_ptr<const std::string> body)
        : io_(io), tls_(tls), endpoint_(std::move(endpoint)), url_(std::move(url)),
          body_(std::move(body)), resolver_(net::make_strand(io)) {}

    void start() {
        ++attempt_;
        resolver_.async_resolve(url_.host, url_.port,
                                [self = shared_from_this()](beast::error_code error,
                                                            tcp::resolver::results_type results) {
                                    if (error)
                                        return self->failed("resolve", error);
                                    self->connect(results);
                                });
    }

private:
    void connect(const tcp::resolver::results_type& results) {
        request_ = {};
        request_.method(http::verb::post);
        request_.target(url_.target);
        request_.version(11);
        request_.set(http::field::host, url_.host);
        request_.set(http::field::user_agent, "thrumlet-server");
        request_.set(http::field::content_type, "application/json");
        request_.body() = *body_;
        request_.prepare_payload();
        if (url_.tls) {
            tlsStream_.emplace(net::make_strand(io_), tls_);
            if (SSL_ctrl(tlsStream_->native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME,
                         TLSEXT_NAMETYPE_host_name, url_.host.data()) != 1)
                return failed("tls", beast::error_code(static_cast<int>(::ERR_get_error()),
                                                       net::error::get_ssl_category()));
            tlsStream_->set_verify_callback(ssl::host_name_verification(url_.host));
            auto& tcpLayer = beast::get_lowest_layer(*tlsStream_);
            tcpLayer.expires_after(deliveryTimeout);
            tcpLayer.async_connect(results, [self = shared_from_this()](beast::error_code error,
                                                                        const tcp::endpoint&) {
                if (error)
                    return self->failed("connect", error);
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

    void answered() {
        const unsigned status = response_.result_int();
        if (status >= 200 && status < 300)
            return;
        if (attempt_ < attempts)
            return retry();
        logWarning("push to ", redactedEndpoint(endpoint_), " was answered with HTTP ", status);
    }

    void failed(const char* step, const beast::error_code& error) {
        if (attempt_ < attempts)
            return retry();
        logWarning("push to ", redactedEndpoint(endpoint_), " failed (", step, ": ",
                   error.message(), ")");
    }

    void retry() {
        auto next = std::make_shared<Delivery>(io_, tls_, endpoint_, url_, body_);
        next->attempt_ = attempt_;
        next->start();
    }

    net::io_context& io_;
    ssl::context& tls_;
    std::string endpoint_;
    Url url_;
    std::shared_ptr<const std::string> body_;
    tcp::resolver resolver_;
    std::optional<beast::ssl_stream<beast::tcp_stream>> tlsStream_;
    std::optional<beast::tcp_stream> plainStream_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
    beast::flat_buffer buffer_;
    int attempt_ = 0;
};

} // namespace

struct PushSender::Impl {
    explicit Impl(bool allowHttp) : allowLoopbackHttp(allowHttp) {
        tls.set_default_verify_paths();
        tls.set_verify_mode(ssl::verify_peer);
        thread.emplace([this] { io.run(); });
    }

    bool allowLoopbackHttp;
    net::io_context io;
    ssl::context tls{ssl::context::tls_client};
    net::executor_work_guard<net::io_context::executor_type> work{io.get_executor()};
    std::optional<SizedThread> thread;
};

PushSender::PushSender(bool allowLoopbackHttp) : impl_(std::make_unique<Impl>(allowLoopbackHttp)) {}

PushSender::~PushSender() {
    shutdown();
}

void PushSender::deliver(std::vector<std::string> endpoints, const std::string& code,
                         const std::string& from, const std::string& pattern) {
    const auto body = std::make_shared<const std::string>(
        nlohmann::json{{"code", code}, {"from", from}, {"pattern", pattern}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace));
    for (std::string& endpoint : endpoints) {
        // Checked again here: the endpoint may have been stored under other rules.
        const auto url = parseUrl(endpoint);
        if (!url || !isAcceptablePushEndpoint(endpoint, impl_->allowLoopbackHttp))
            continue;
        net::post(impl_->io, [this, endpoint = std::move(endpoint), url = *url, body]() mutable {
            std::make_shared<Delivery>(impl_->io, impl_->tls, std::move(endpoint), std::move(url),
                                       body)
                ->start();
        });
    }
}

void PushSender::shutdown() {
    if (!impl_->thread)
        return;
    impl_->work.reset();
    impl_->thread->join();
}

} // namespace thrumlet::server
