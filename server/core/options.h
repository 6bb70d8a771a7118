// SPDX-License-Identifier: MIT
#pragma once
// The command line of thrumlet-server.
#include "base/log.h"
#include "core/ip_limits.h"
#include "core/push_rules.h"
#include "core/redis_url.h"
#include "core/trusted_proxies.h"
#include "store/store.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace thrumlet::server {

struct ServerOptions {
    std::string listenHost = "127.0.0.1";
    std::uint16_t listenPort = THRUMLET_DEFAULT_PORT;
    std::string dataDirectory;         // the SQLite store lives here unless database is set
    std::string database;              // postgresql://… selects the PostgreSQL store
    std::optional<RedisAddress> redis; // one node of a cluster that meets in this Redis
    std::string key;                   // the publishable key clients must present
    std::string publicUrl;      // the base URL invitations meet on; empty: as a request reached us
    std::string downloadUrl;    // where a join page sends someone without the app
    std::string tlsCertificate; // PEM chain; with tlsKey, every connection speaks TLS
    std::string tlsKey;
    std::size_t threads = 2;      // I/O threads
    std::size_t storeThreads = 4; // PostgreSQL connections (SQLite uses one)
    MailboxLimits mailbox;
    AddressLimits perAddress;
    TrustedProxies trustedProxies; // whose forwarded client addresses count as the client's
    std::chrono::seconds idleTimeout{60};
    bool allowLoopbackHttpPush = false;
    std::string vapidKey;     // the Web Push key's PEM file; empty: vapid-key.pem in dataDirectory
    std::string vapidSubject; // a mailto: or https: contact for push services; may be empty
    PushHosts webPushHosts;
    LogLevel logLevel = LogLevel::info;
};

struct ParsedCommandLine {
    enum class Action { run, help, version, fail } action = Action::run;
    ServerOptions options;
    std::string error;
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments,
                                   const EnvironmentLookup& environment);
std::string usageText();

} // namespace thrumlet::server
