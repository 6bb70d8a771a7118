// SPDX-License-Identifier: MIT
#pragma once
// One hiredis asynchronous connection driven by a Boost.Asio executor: hiredis speaks
// RESP, this adapter only tells it when its socket can be read or written. Everything,
// handlers included, runs on the executor's one thread.
#include "core/redis_url.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct redisAsyncContext;
struct redisReply;

namespace thrumlet::server {

class RedisConnection : public std::enable_shared_from_this<RedisConnection> {
public:
    // A reply, or null when the connection ended before one came.
    using ReplyHandler = std::function<void(const redisReply*)>;
    // Channel, payload.
    using MessageHandler = std::function<void(const std::string&, const std::string&)>;
    // Channel, and whether it is now subscribed (false: unsubscribed).
    using SubscribedHandler = std::function<void(const std::string&, bool)>;

    // Starts connecting; onLost runs once, later, when the connection fails or ends.
    static std::shared_ptr<RedisConnection> open(boost::asio::io_context& io,
                                                 const RedisAddress& address,
                                                 std::function<void(std::string reason)> onLost);
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    void command(const std::vector<std::string>& arguments, ReplyHandler handler);
    // Subscriptions: a connection that subscribes is used for nothing else.
    void onMessage(MessageHandler messages, SubscribedHandler subscribed);
    void subscribe(const std::string& channel);
    void unsubscribe(const std::string& channel);
    // Ends the connection without calling onLost; pending handlers get null.
    void close();

private:
    RedisConnection(boost::asio::io_context& io, std::function<void(std::string)> onLost);

    static void addRead(void* self);
    static void delRead(void* self);
    static void addWrite(void* self);
    static void delWrite(void* self);
    static void cleanup(void* self);
    static void connected(const redisAsyncContext* context, int status);
    static void disconnected(const redisAsyncContext* context, int status);
    static void replied(redisAsyncContext* context, void* reply, void* handler);
    static void published(redisAsyncContext* context, void* reply, void* self);

    void armRead();
    void armWrite();
    void lost(std::string reason);
    void send(const std::vector<std::string>& arguments,
              void (*callback)(redisAsyncContext*, void*, void*), void* data);

    boost::asio::io_context& io_;
    boost::asio::posix::stream_descriptor descriptor_;
    redisAsyncContext* context_ = nullptr;
    std::function<void(std::string)> onLost_;
    MessageHandler messages_;
    SubscribedHandler subscribed_;
    bool reading_ = false;
    bool writing_ = false;
    bool readArmed_ = false;
    bool writeArmed_ = false;
    bool ended_ = false;
};

} // namespace thrumlet::server
