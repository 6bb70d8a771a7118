// SPDX-License-Identifier: MIT
#pragma once
// What every connection of one server shares.
#include "core/hub.h"
#include "core/ip_limits.h"
#include "core/options.h"
#include "core/rpc.h"
#include "core/web_site.h"
#include "store/store_executor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace thrumlet::server {

class IoThreads;
class PushSender;
class TlsIdentity;

// A connection that shutdown can ask to finish.
class Closable {
public:
    virtual ~Closable() = default;
    virtual void close() = 0;
};

class SessionRegistry {
public:
    void add(const std::shared_ptr<Closable>& session) {
        const std::lock_guard lock(mutex_);
        sessions_[session.get()] = session;
    }
    void remove(const Closable* session) {
        const std::lock_guard lock(mutex_);
        sessions_.erase(session);
    }
    std::size_t size() const {
        const std::lock_guard lock(mutex_);
        return sessions_.size();
    }
    void closeAll() {
        std::vector<std::shared_ptr<Closable>> open;
        {
            const std::lock_guard lock(mutex_);
            for (const auto& [pointer, weak] : sessions_)
                if (auto session = weak.lock())
                    open.push_back(std::move(session));
        }
        for (const auto& session : open)
            session->close();
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<const Closable*, std::weak_ptr<Closable>> sessions_;
};

// One counted connection of an address; released when the last owner lets go. A connection
// from a trusted proxy carries other clients' requests, so it is not counted against the
// proxy's address; each request is keyed by the client it names instead.
class ConnectionSlot {
public:
    ConnectionSlot(AddressLimiter& limiter, std::atomic<std::size_t>& open, std::string peer,
                   std::string address, bool proxied = false)
        : limiter_(limiter), open_(open), peer_(std::move(peer)), address_(std::move(address)),
          proxied_(proxied), counted_(!proxied) {}
    ~ConnectionSlot() {
        if (counted_)
            limiter_.closeConnection(address_);
        --open_;
    }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;
    // The limiter key of the connection's client.
    const std::string& address() const { return address_; }
    // The TCP peer's own address.
    const std::string& peer() const { return peer_; }
    bool proxied() const { return proxied_; }
    // A proxied connection that becomes one client's websocket counts against that client;
    // false when the client already holds its share.
    bool countFor(std::string client) {
        if (counted_ || !limiter_.openConnection(client))
            return false;
        address_ = std::move(client);
        counted_ = true;
        return true;
    }

private:
    AddressLimiter& limiter_;
    std::atomic<std::size_t>& open_;
    std::string peer_;
    std::string address_;
    bool proxied_;
    bool counted_;
};

struct ServerContext {
    ServerOptions options;
    Hub hub;
    AddressLimiter limiter;
    StoreExecutor& store;
    PushSender& push;
    SessionRegistry sessions;
    std::atomic<std::size_t> openConnections{0};
    std::atomic<bool> stopping{false};
    const TlsIdentity* tls = nullptr; // set: every connection starts with a TLS handshake
    IoThreads* threads = nullptr;
    WebSite site; // the companion page and what else the server serves itself
};

} // namespace thrumlet::server
