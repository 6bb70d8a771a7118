// SPDX-License-Identifier: MIT
#include "net/server.h"

#include "base/log.h"
#include "cluster/redis_topic_bus.h"
#include "net/context.h"
#include "net/io_threads.h"
#include "net/listener.h"
#include "net/push_sender.h"
#include "net/tls_identity.h"
#include "push/vapid_key.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

namespace thrumlet::server {

namespace net = boost::asio;
using tcp = boost::asio::ip::tcp;

namespace {

constexpr auto purgeInterval = std::chrono::minutes(10);
constexpr auto shutdownGrace = std::chrono::seconds(5);
// Descriptors kept free of connections: store files, database sockets, push deliveries.
constexpr std::size_t reservedDescriptors = 128;

// Raises the soft descriptor limit to the hard one; returns how many connections fit.
std::size_t connectionCapacity() {
    rlimit limit{};
    // If the limit cannot be read, 1024 is assumed, which leaves 896 connections.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024 - reservedDescriptors;
    // The result of raising the limit is not relied on: the limit is read again, so the count
    // below uses what is really in force.
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    const auto available = static_cast<std::size_t>(limit.rlim_cur);
    // A limit of 1024 gives 896. A small one is halved instead, so 200 gives 100; subtracting the
    // reserve from a limit under 128 would wrap around to a huge number.
    return available > 2 * reservedDescriptors ? available - reservedDescriptors : available / 2;
}

std::unique_ptr<StoreExecutor> openStore(const ServerOptions& options) {
    // A configured database takes precedence, and the data directory is then not created here.
    if (!options.database.empty()) {
        return std::make_unique<StoreExecutor>(
            [&] { return openPostgresStore(options.database, options.mailbox); },
            options.storeThreads, purgeInterval);
    }
    // SQLite creates a missing file but not a missing directory.
    std::filesystem::create_directories(options.dataDirectory);
    const std::string path = options.dataDirectory + "/mailbox.sqlite3";
    // The storeThreads option applies to PostgreSQL only; the SQLite store is given 1.
    return std::make_unique<StoreExecutor>([&] { return openSqliteStore(path, options.mailbox); },
                                           1, purgeInterval);
}

std::unique_ptr<TlsIdentity> openTls(const ServerOptions& options) {
    // Null means that no certificate is configured; the context then carries a null pointer and a
    // hang-up signal reloads nothing.
    if (options.tlsCertificate.empty())
        return nullptr;
    return std::make_unique<TlsIdentity>(options.tlsCertificate, options.tlsKey);
}

// Browsers bind each subscription to this key: a new one leaves every phone without push
// until it subscribes again, so it is made once and kept.
VapidKey openVapidKey(const ServerOptions& options) {
    // A configured key is used from its own path, and the data directory is not touched for it.
    if (!options.vapidKey.empty())
        return VapidKey::open(options.vapidKey, false);
    std::filesystem::create_directories(options.dataDirectory);
    const std::string path = options.dataDirectory + "/vapid-key.pem";
    // Asked before the key is opened: afterwards the file exists either way, and a new key could
    // not be told from a kept one.
    const bool made = !std::filesystem::exists(path);
    VapidKey key = VapidKey::open(path, true);
    if (made)
        logInfo("made a new Web Push key in ", path);
    return key;
}

std::unique_ptr<RedisTopicBus> openBus(const ServerOptions& options) {
    // Without Redis the hub is given a null bus.
    if (!options.redis)
        return nullptr;
    return std::make_unique<RedisTopicBus>(*options.redis);
}

} // namespace

// Builds the parts in the order the members are declared and joins them through the context, which
// the listener passes to each session. The accept loop, the signals and the drain timer run on the
// first I/O thread. Shutdown starts in stop() there and is completed by Server::run() once the I/O
// threads have ended.
struct Server::Impl {
    explicit Impl(const ServerOptions& options)
        : threads(options.threads), tls(openTls(options)), store(openStore(options)),
          vapid(openVapidKey(options)),
          push(options.allowLoopbackHttpPush, vapid, options.vapidSubject),
          bus(openBus(options)), context{options,
                                         Hub(bus.get()),
                                         AddressLimiter(options.perAddress),
                                         *store,
                                         push,
                                         {},
                                         {},
                                         {},
                                         tls.get(),
                                         &threads,
                                         {}},
          listener(std::make_shared<Listener>(
              threads, context,
              tcp::endpoint(net::ip::make_address(options.listenHost), options.listenPort),
              connectionCapacity())) {
        // What the companion page needs to reach this server: the same publishable key the
        // app has built in or was given.
        context.site.add(
            "/app/config.json",
            nlohmann::json{{"key", options.key}, {"vapidPublicKey", vapid.publicKey()}}.dump());
    }

    void stop() {
        // A second signal or call returns here, so the deadline is set only once. The flag is
        // raised before the listener closes, so a connection accepted in between is refused.
        if (context.stopping.exchange(true))
            return;
        listener->stop();
        context.sessions.closeAll();
        deadline = std::chrono::steady_clock::now() + shutdownGrace;
        waitForSessions();
    }

    // The I/O threads end once every session is done, or at the deadline.
    void waitForSessions() {
        // Checks every 20 milliseconds instead of being told when a session ends, and arms the
        // timer again until it is done.
        drainTimer.expires_after(std::chrono::milliseconds(20));
        drainTimer.async_wait([this](const boost::system::error_code& error) {
            if (error)
                return;
            // Queued store work counts as well as sessions, so a write already handed over is
            // given the same five seconds to finish.
            if ((context.sessions.size() == 0 && store->queued() == 0) ||
                std::chrono::steady_clock::now() >= deadline) {
                // Makes threads.run() return in Server::run(), which then shuts down the rest.
                threads.stop();
                return;
            }
            waitForSessions();
        });
    }

    // A renewed certificate is served to new connections; open ones keep theirs.
    void reloadOnHangUp() {
        hangUp.async_wait([this](const boost::system::error_code& error, int) {
            if (error)
                return;
            // The signal is waited for even without TLS: its default action would end the process.
            if (tls) {
                const std::string problem = tls->reload();
                if (problem.empty())
                    logInfo("reloaded its TLS certificate");
                else
                    logWarning("TLS certificate not reloaded (", problem,
                               "); still serving the previous one");
            }
            // One wait delivers one signal, so it has to be armed again.
            reloadOnHangUp();
        });
    }

    // The order of the members matters: they are built from top to bottom and destroyed in
    // reverse. The context is made from the store, the push sender and raw pointers to the bus and
    // the TLS identity, so those come first; the threads come before everything that uses their
    // contexts.
    IoThreads threads;
    std::unique_ptr<TlsIdentity> tls;
    std::unique_ptr<StoreExecutor> store;
    // Declared before push, which keeps a reference to the key.
    VapidKey vapid;
    PushSender push;
    std::unique_ptr<RedisTopicBus> bus;
    ServerContext context;
    std::shared_ptr<Listener> listener;
    net::steady_timer drainTimer{threads.first()};
    net::signal_set hangUp{threads.first(), SIGHUP};
    std::chrono::steady_clock::time_point deadline;
};

Server::Server(const ServerOptions& options) : impl_(std::make_unique<Impl>(options)) {}

Server::~Server() = default;

std::string Server::address() const {
    const auto endpoint = impl_->listener->localEndpoint();
    const auto host = endpoint.address().to_string();
    return (endpoint.address().is_v6() ? "[" + host + "]" : host) + ":" +
           std::to_string(endpoint.port());
}

void Server::run() {
    // Local to run(), which blocks below until the I/O threads have ended, so the set outlives its
    // wait.
    net::signal_set signals(impl_->threads.first(), SIGINT, SIGTERM);
    signals.async_wait([this](const boost::system::error_code& error, int) {
        if (!error)
            impl_->stop();
    });
    // Waits and accepts started from here on are only queued; their handlers run once
    // threads.run() starts the threads.
    impl_->reloadOnHangUp();
    // The bus is started before the listener, so it is already under way when the first client is
    // accepted.
    if (impl_->bus)
        impl_->bus->start(impl_->context.hub);
    impl_->listener->start();
    impl_->threads.run();
    // Reached only after the I/O threads are joined, so none of their handlers runs while the bus,
    // the store and the push sender shut down.
    if (impl_->bus)
        impl_->bus->stop();
    impl_->store->shutdown();
    impl_->push.shutdown();
}

} // namespace thrumlet::server
