// SPDX-License-Identifier: MIT
#include "cluster/redis_connection.h"

#include <boost/asio/post.hpp>
#include <hiredis/async.h>

namespace thrumlet::server {

// Drives one hiredis asynchronous context from Boost.Asio. hiredis states its read and write
// interest through the hooks installed here, the arm methods turn that into one-shot waits on the
// socket, and each finished wait hands control back to hiredis. Commands leave through send;
// ordinary replies return through replied, subscription traffic through published. context_ is
// null until setup succeeds and again after cleanup, and a connection in that state answers
// commands with null. Failures go through lost, which reports the first one only, while close ends
// the connection silently.
std::shared_ptr<RedisConnection> RedisConnection::open(boost::asio::io_context& io,
                                                       const RedisAddress& address,
                                                       std::function<void(std::string)> onLost) {
    std::shared_ptr<RedisConnection> connection(new RedisConnection(io, std::move(onLost)));
    redisAsyncContext* context = redisAsyncConnect(address.host.c_str(), address.port);
    if (context == nullptr) {
        connection->lost("out of memory");
        return connection;
    }
    // hiredis can return a context that already failed. context_ is not set yet, so the destructor
    // would not free it; it has to be freed here, after its error text is copied.
    if (context->err != 0) {
        std::string reason = context->errstr;
        redisAsyncFree(context);
        connection->lost(std::move(reason));
        return connection;
    }
    connection->context_ = context;
    // Both fields are needed: the connect and disconnect callbacks read context->data, while the
    // event hooks receive ev.data.
    context->data = connection.get();
    context->ev.data = connection.get();
    context->ev.addRead = &RedisConnection::addRead;
    context->ev.delRead = &RedisConnection::delRead;
    context->ev.addWrite = &RedisConnection::addWrite;
    context->ev.delWrite = &RedisConnection::delWrite;
    context->ev.cleanup = &RedisConnection::cleanup;
    boost::system::error_code ignored;
    connection->descriptor_.assign(context->c.fd, ignored);
    redisAsyncSetDisconnectCallback(context, &RedisConnection::disconnected);
    // Set last: hiredis waits for the first write event to see the connection up.
    redisAsyncSetConnectCallback(context, &RedisConnection::connected);
    // AUTH is queued before the caller gets the connection, so it precedes every other command.
    // Without a user it is the two-word form, AUTH and password.
    if (!address.password.empty()) {
        std::vector<std::string> auth{"AUTH"};
        if (!address.user.empty())
            auth.push_back(address.user);
        auth.push_back(address.password);
        // The handler is stored inside the context this connection owns, so a shared pointer here
        // would let the connection keep itself alive.
        connection->command(auth, [weak = std::weak_ptr(connection)](const redisReply* reply) {
            if (reply != nullptr && reply->type == REDIS_REPLY_ERROR)
                if (const auto self = weak.lock())
                    self->lost("authentication failed");
        });
    }
    return connection;
}

RedisConnection::RedisConnection(boost::asio::io_context& io,
                                 std::function<void(std::string)> onLost)
    : io_(io), descriptor_(io), onLost_(std::move(onLost)) {}

// An armed wait holds a shared pointer to the connection, so this runs only when no wait is
// outstanding.
RedisConnection::~RedisConnection() {
    close();
}

void RedisConnection::close() {
    // Set before the free, which can call disconnected on the way; lost then sees the flag and
    // stays quiet. The free also reaches cleanup, which nulls context_, so a second close does
    // nothing.
    ended_ = true;
    if (context_ != nullptr)
        redisAsyncFree(context_);
}

// The first reason wins: after a refused AUTH, the disconnect that follows finds ended_ set and
// adds no second report.
void RedisConnection::lost(std::string reason) {
    if (ended_)
        return;
    ended_ = true;
    // Never inside a hiredis callback: the owner may drop this connection at once.
    boost::asio::post(io_, [self = shared_from_this(), reason = std::move(reason)]() mutable {
        if (self->onLost_)
            self->onLost_(std::move(reason));
    });
}

// Passes explicit lengths, so arguments may hold zero bytes. The pointers refer to the caller's
// strings, which is enough because hiredis formats the command before returning.
void RedisConnection::send(const std::vector<std::string>& arguments,
                           void (*callback)(redisAsyncContext*, void*, void*), void* data) {
    std::vector<const char*> pointers;
    std::vector<std::size_t> lengths;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.data());
        lengths.push_back(argument.size());
    }
    // A command that was not queued will get no callback from hiredis, so replied is called here
    // to give the handler its null and free it. The handler can thus run before command returns.
    // For published, data is the connection itself and nothing needs freeing.
    if (context_ == nullptr ||
        redisAsyncCommandArgv(context_, callback, data, static_cast<int>(arguments.size()),
                              pointers.data(), lengths.data()) != REDIS_OK) {
        if (callback == &RedisConnection::replied)
            replied(nullptr, nullptr, data);
    }
}

void RedisConnection::command(const std::vector<std::string>& arguments, ReplyHandler handler) {
    send(arguments, &RedisConnection::replied, new ReplyHandler(std::move(handler)));
}

void RedisConnection::onMessage(MessageHandler messages, SubscribedHandler subscribed) {
    messages_ = std::move(messages);
    subscribed_ = std::move(subscribed);
}

void RedisConnection::subscribe(const std::string& channel) {
    send({"SUBSCRIBE", channel}, &RedisConnection::published, this);
}

void RedisConnection::unsubscribe(const std::string& channel) {
    send({"UNSUBSCRIBE", channel}, &RedisConnection::published, this);
}

// Takes back the handler that command allocated, so it is deleted even if it throws.
void RedisConnection::replied(redisAsyncContext*, void* reply, void* handler) {
    const std::unique_ptr<ReplyHandler> owned(static_cast<ReplyHandler*>(handler));
    if (*owned)
        (*owned)(static_cast<const redisReply*>(reply));
}

// Receives three-element arrays: "message", channel and payload, or "subscribe"/"unsubscribe",
// channel and a count. A null reply means the connection is ending and is ignored, since lost
// reports that.
void RedisConnection::published(redisAsyncContext*, void* reply, void* self) {
    const auto* message = static_cast<const redisReply*>(reply);
    if (message == nullptr || message->type != REDIS_REPLY_ARRAY || message->elements < 3)
        return;
    auto& connection = *static_cast<RedisConnection*>(self);
    const redisReply* kind = message->element[0];
    const redisReply* channel = message->element[1];
    if (kind->type != REDIS_REPLY_STRING || channel->type != REDIS_REPLY_STRING)
        return;
    const std::string_view kindText(kind->str, kind->len);
    const std::string channelText(channel->str, channel->len);
    if (kindText == "message" && message->element[2]->type == REDIS_REPLY_STRING) {
        if (connection.messages_)
            connection.messages_(channelText,
                                 std::string(message->element[2]->str, message->element[2]->len));
    } else if ((kindText == "subscribe" || kindText == "unsubscribe") && connection.subscribed_) {
        connection.subscribed_(channelText, kindText == "subscribe");
    }
}

void RedisConnection::connected(const redisAsyncContext* context, int status) {
    if (status != REDIS_OK)
        static_cast<RedisConnection*>(context->data)->lost(context->errstr);
}

void RedisConnection::disconnected(const redisAsyncContext* context, int status) {
    static_cast<RedisConnection*>(context->data)
        ->lost(status == REDIS_OK ? std::string("closed") : std::string(context->errstr));
}

void RedisConnection::addRead(void* self) {
    auto& connection = *static_cast<RedisConnection*>(self);
    connection.reading_ = true;
    connection.armRead();
}

// Leaves an outstanding wait in place; its handler finds the flag cleared and returns without
// calling hiredis.
void RedisConnection::delRead(void* self) {
    static_cast<RedisConnection*>(self)->reading_ = false;
}

void RedisConnection::addWrite(void* self) {
    auto& connection = *static_cast<RedisConnection*>(self);
    connection.writing_ = true;
    connection.armWrite();
}

void RedisConnection::delWrite(void* self) {
    static_cast<RedisConnection*>(self)->writing_ = false;
}

// hiredis calls this while freeing the context. Nulling context_ stops later sends and waits from
// touching it, and releasing the descriptor cancels the waits still pending.
void RedisConnection::cleanup(void* self) {
    auto& connection = *static_cast<RedisConnection*>(self);
    connection.reading_ = false;
    connection.writing_ = false;
    connection.context_ = nullptr;
    // hiredis closes the descriptor itself.
    connection.descriptor_.release();
}

// Keeps at most one read wait outstanding, however often hiredis asks.
void RedisConnection::armRead() {
    if (readArmed_ || context_ == nullptr)
        return;
    readArmed_ = true;
    descriptor_.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                           [self = shared_from_this()](const boost::system::error_code& error) {
                               // Cleared before hiredis runs, because handling the read may call
                               // addRead, which must be able to arm the next wait.
                               self->readArmed_ = false;
                               if (error || !self->reading_ || self->context_ == nullptr)
                                   return;
                               redisAsyncHandleRead(self->context_);
                               // The context may have been freed during the call above; cleanup
                               // has then cleared reading_, so nothing is armed again.
                               if (self->reading_)
                                   self->armRead();
                           });
}

// Works like armRead, but a socket is writable nearly all the time: the loop rests only because
// hiredis calls delWrite once its output is sent.
void RedisConnection::armWrite() {
    if (writeArmed_ || context_ == nullptr)
        return;
    writeArmed_ = true;
    descriptor_.async_wait(boost::asio::posix::stream_descriptor::wait_write,
                           [self = shared_from_this()](const boost::system::error_code& error) {
                               self->writeArmed_ = false;
                               if (error || !self->writing_ || self->context_ == nullptr)
                                   return;
                               redisAsyncHandleWrite(self->context_);
                               if (self->writing_)
                                   self->armWrite();
                           });
}

} // namespace thrumlet::server
