// SPDX-License-Identifier: MIT
#pragma once
// A stream layer under the websocket that combines writes: while one send to the socket is on
// its way, whatever is written next is copied into a buffer and leaves in one send after it.
// The session puts its data frames here itself (write()); Beast's own writes (the handshake
// answer, pongs, the close) come through async_write_some. Each write is taken whole and in
// the order of the calls, so frames never interleave.
//
// The buffer is bounded: past the limit the session waits for room (whenRoom()) and Beast's
// writes wait to be taken, so a client that stops reading still backs frames up into the
// session's byte-bounded queue. The owner is kept alive while a send is out.
#include "net/beast.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace thrumlet::server {

template <typename NextLayer> class WriteBehindStream {
public:
    using next_layer_type = NextLayer;
    using executor_type = beast::executor_type<NextLayer>;
    static constexpr std::size_t defaultLimitBytes = 16 * 1024;

    explicit WriteBehindStream(NextLayer next, std::size_t limitBytes = defaultLimitBytes)
        : next_(std::move(next)), limit_(limitBytes) {}
    WriteBehindStream(const WriteBehindStream&) = delete;
    WriteBehindStream& operator=(const WriteBehindStream&) = delete;

    executor_type get_executor() noexcept { return next_.get_executor(); }
    NextLayer& next_layer() noexcept { return next_; }
    const NextLayer& next_layer() const noexcept { return next_; }

    // Whoever holds this stream; it stays alive until every send has come back.
    void keepAlive(std::weak_ptr<void> owner) { owner_ = std::move(owner); }

    // True while write() may be called: under the limit, and no send has failed.
    bool hasRoom() const { return !error_ && pending_.size() < limit_; }
    bool failed() const { return static_cast<bool>(error_); }
    // Takes the parts as one piece. The socket write starts at once when none is out.
    void write(std::string_view first, std::string_view second) {
        if (error_)
            return;
        pending_.append(first).append(second);
        if (!flushing_)
            flush();
    }
    // Runs next once the send that is out has come back (at once when none is).
    template <typename Next> void whenRoom(Next next) {
        if (!flushing_)
            next();
        else
            room_ = makeDeferred(std::move(next));
    }
    // Runs next once everything taken has been sent, or sending failed.
    template <typename Next> void whenDrained(Next next) {
        if (!flushing_)
            next();
        else
            drained_ = makeDeferred(std::move(next));
    }

    // Bytes the client sent right behind its upgrade request, read along with it: the
    // first reads take them before anything new from the socket.
    void readAhead(std::string bytes) { readAhead_ = std::move(bytes); }

    template <typename MutableBuffers, typename ReadHandler>
    auto async_read_some(const MutableBuffers& buffers, ReadHandler&& handler) {
        return net::async_initiate<ReadHandler, void(beast::error_code, std::size_t)>(
            [this](auto completion, const MutableBuffers& into) {
                if (readAhead_.empty()) {
                    next_.async_read_some(into, std::move(completion));
                    return;
                }
                const std::size_t bytes = net::buffer_copy(into, net::buffer(readAhead_));
                readAhead_.erase(0, bytes);
                if (readAhead_.empty())
                    std::string().swap(readAhead_);
                complete(std::move(completion), {}, bytes);
            },
            handler, buffers);
    }

    template <typename ConstBuffers, typename WriteHandler>
    auto async_write_some(const ConstBuffers& buffers, WriteHandler&& handler) {
        return net::async_initiate<WriteHandler, void(beast::error_code, std::size_t)>(
            [this](auto completion, const ConstBuffers& data) {
                take(data, std::move(completion));
            },
            handler, buffers);
    }

private:
    class Deferred {
    public:
        virtual ~Deferred() = default;
        virtual void run() = 0;
    };
    template <typename Function> class DeferredFunction final : public Deferred {
    public:
        explicit DeferredFunction(Function function) : function_(std::move(function)) {}
        void run() override { function_(); }

    private:
        Function function_;
    };
    template <typename Function> static std::unique_ptr<Deferred> makeDeferred(Function function) {
        return std::make_unique<DeferredFunction<Function>>(std::move(function));
    }

    template <typename Handler>
    void complete(Handler handler, beast::error_code error, std::size_t bytes) {
        auto executor = net::get_associated_executor(handler, next_.get_executor());
        net::post(executor, beast::bind_front_handler(std::move(handler), error, bytes));
    }

    template <typename ConstBuffers, typename Handler>
    void take(const ConstBuffers& buffers, Handler handler) {
        if (error_) {
            complete(std::move(handler), error_, 0);
            return;
        }
        if (flushing_ && pending_.size() >= limit_) {
            // Beast starts no second write before this one is answered, and keeps its
            // buffers valid until then.
            BOOST_ASSERT(!held_);
            held_ = makeDeferred([this, buffers, handler = std::move(handler)]() mutable {
                if (error_)
                    complete(std::move(handler), error_, 0);
                else
                    complete(std::move(handler), {}, append(buffers));
            });
            return;
        }
        const std::size_t bytes = append(buffers);
        complete(std::move(handler), {}, bytes);
        if (!flushing_)
            flush();
    }

    template <typename ConstBuffers> std::size_t append(const ConstBuffers& buffers) {
        const std::size_t bytes = net::buffer_size(buffers);
        const std::size_t start = pending_.size();
        pending_.resize(start + bytes);
        net::buffer_copy(net::buffer(pending_.data() + start, bytes), buffers);
        return bytes;
    }

    // The send that is out keeps the owner alive. Dropped without being run (its io_context
    // went away first), it lets go of whatever waited on it too, so that no cycle through
    // this stream keeps the owner.
    class SendOut {
    public:
        explicit SendOut(WriteBehindStream& stream)
            : stream_(&stream), owner_(stream.owner_.lock()) {}
        SendOut(SendOut&& other) noexcept
            : stream_(std::exchange(other.stream_, nullptr)), owner_(std::move(other.owner_)) {}
        SendOut& operator=(SendOut&&) = delete;
        ~SendOut() {
            if (stream_ != nullptr && owner_)
                stream_->abandonWaiting();
        }
        void operator()(beast::error_code error, std::size_t) {
            std::exchange(stream_, nullptr)->onFlushed(error);
        }

    private:
        WriteBehindStream* stream_;
        std::shared_ptr<void> owner_;
    };

    void flush() {
        flushing_ = true;
        sending_.swap(pending_);
        net::async_write(next_, net::buffer(sending_), SendOut(*this));
    }

    void abandonWaiting() {
        held_.reset();
        room_.reset();
        drained_.reset();
    }

    void onFlushed(beast::error_code error) {
        flushing_ = false;
        sending_.clear();
        if (error) {
            error_ = error;
            pending_.clear();
        }
        if (auto held = std::move(held_))
            held->run();
        if (!error_ && !pending_.empty())
            flush();
        else {
            // An idle socket keeps no buffer: most of them are idle most of the time.
            std::string().swap(pending_);
            std::string().swap(sending_);
        }
        if (auto room = std::move(room_))
            room->run();
        if (!flushing_)
            if (auto drained = std::move(drained_))
                drained->run();
    }

    NextLayer next_;
    std::size_t limit_;
    std::weak_ptr<void> owner_;
    std::string readAhead_;
    std::string pending_;
    std::string sending_;
    bool flushing_ = false;
    beast::error_code error_;
    std::unique_ptr<Deferred> held_;
    std::unique_ptr<Deferred> room_;
    std::unique_ptr<Deferred> drained_;
};

// The closing handshake ends with a teardown of the layer below, after what is still
// buffered has gone out (the close frame itself is among it).
template <typename NextLayer, typename TeardownHandler>
void async_teardown(beast::role_type role, WriteBehindStream<NextLayer>& stream,
                    TeardownHandler&& handler) {
    stream.whenDrained([role, &stream, handler = std::forward<TeardownHandler>(handler)]() mutable {
        using beast::websocket::async_teardown;
        async_teardown(role, stream.next_layer(), std::move(handler));
    });
}

} // namespace thrumlet::server
