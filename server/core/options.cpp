// SPDX-License-Identifier: MIT
#include "core/options.h"

#include <algorithm>
#include <charconv>
#include <thread>

namespace thrumlet::server {
namespace {

// Turns the arguments and a few environment variables into ServerOptions, and holds the help text.
// parseCommandLine walks the list once: whole-number flags go through the numberFlags table, the
// others through a chain of branches, and checks that involve two flags wait until the loop is
// over because flags may come in any order. Values that a flag should override are set before the
// loop. The first bad argument ends parsing, and the caller must look at action before using
// options, since these may then be half filled.
template <typename Number> std::optional<Number> number(const std::string& text) {
    Number value{};
    // from_chars takes no leading space or plus sign, and for the unsigned types used here no
    // minus either. The end check refuses trailing text, so 12x fails although 12 was read; empty
    // text and numbers too large for Number fail through the error code.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Splits at the last colon, so that the colons inside an IPv6 address stay with the host:
// [::1]:8080 gives the host ::1 and port 8080. The port is read as 16 bits, which makes 65536 a
// failure instead of 0. Both fields are written only after every check has passed, so a refused
// text leaves the options as they were.
bool parseListen(const std::string& text, ServerOptions& options) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.back() != ']')
            return false;
        host = host.substr(1, host.size() - 2);
    }
    const auto port = number<std::uint16_t>(text.substr(colon + 1));
    if (host.empty() || !port)
        return false;
    options.listenHost = host;
    options.listenPort = *port;
    return true;
}

// A whole-number flag, its sensible range, and where its value goes. Values are read as
// unsigned 64-bit numbers and stored only once known to fit, so nothing wraps around.
struct NumberFlag {
    const char* flag;
    std::uint64_t min;
    std::uint64_t max;
    // A plain function pointer, so the lambdas in the table must not capture anything. It gets a
    // value already checked against min and max, which is why the casts to signed types keep it
    // intact.
    void (*apply)(ServerOptions&, std::uint64_t);
};

// Ten years can hold three leap days: 10 * 365 + 3 = 3653.
constexpr std::uint64_t daysInTenYears = 3653;

// A new whole-number flag needs a row here and a line in usageText; parseCommandLine finds it by
// name and takes the range for its error message from the same row.
const NumberFlag numberFlags[] = {
    {"--threads", 1, 256, [](ServerOptions& o, std::uint64_t n) { o.threads = n; }},
    {"--store-threads", 1, 64, [](ServerOptions& o, std::uint64_t n) { o.storeThreads = n; }},
    {"--retention-days", 1, daysInTenYears,
     [](ServerOptions& o, std::uint64_t n) {
         o.mailbox.retention = std::chrono::hours(24 * static_cast<std::int64_t>(n));
     }},
    {"--max-thumps-per-code", 1, 1'000'000,
     [](ServerOptions& o, std::uint64_t n) {
         o.mailbox.maxThumpsPerCode = static_cast<std::int64_t>(n);
     }},
    {"--max-connections-per-ip", 1, 1'000'000,
     [](ServerOptions& o, std::uint64_t n) { o.perAddress.connections = n; }},
    {"--joins-per-minute", 1, 1'000'000'000,
     [](ServerOptions& o, std::uint64_t n) { o.perAddress.joinsPerMinute = n; }},
    {"--rpc-per-minute", 1, 1'000'000'000,
     [](ServerOptions& o, std::uint64_t n) { o.perAddress.rpcPerMinute = n; }},
    {"--codes-per-hour", 1, 1'000'000,
     [](ServerOptions& o, std::uint64_t n) { o.perAddress.codesPerHour = n; }},
    {"--devices-per-hour", 1, 1'000'000,
     [](ServerOptions& o, std::uint64_t n) { o.perAddress.devicesPerHour = n; }},
    {"--idle-timeout", 1, 86'400,
     [](ServerOptions& o, std::uint64_t n) {
         o.idleTimeout = std::chrono::seconds(static_cast<std::int64_t>(n));
     }},
};

// Null means that the flag is not a whole-number one, and parseCommandLine then turns to its list
// of text flags.
const NumberFlag* numberFlagNamed(const std::string& flag) {
    for (const NumberFlag& candidate : numberFlags)
        if (flag == candidate.flag)
            return &candidate;
    return nullptr;
}

// https://, or http:// on this machine; letters, digits and the few marks a plain address
// needs, so that it reads the same in a page, a link and a log line.
bool isPlainWebAddress(const std::string& url) {
    const bool secure = url.rfind("https://", 0) == 0;
    const bool loopback = url.rfind("http://127.0.0.1", 0) == 0 ||
                          url.rfind("http://localhost", 0) == 0 ||
                          url.rfind("http://[::1]", 0) == 0;
    if ((!secure && !loopback) || url.size() > 512 || url.size() <= 8)
        return false;
    // Quotes, angle brackets, ampersands and spaces are outside this set, and so are ? and #,
    // which means that an address with a query or a fragment is refused.
    return std::all_of(url.begin(), url.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-._~:/[]%").find(c) != std::string_view::npos;
    });
}

std::string defaultDataDirectory(const EnvironmentLookup& environment) {
    // An XDG_DATA_HOME that is set but empty counts as unset. Without HOME the path starts at the
    // working directory: ./.local/share/thrumlet-server.
    if (const auto xdg = environment("XDG_DATA_HOME"); xdg && !xdg->empty())
        return *xdg + "/thrumlet-server";
    const auto home = environment("HOME");
    return (home ? *home : std::string(".")) + "/.local/share/thrumlet-server";
}

} // namespace

// The default port and download address come from the same macros the options start with.
// THRUMLET_DOWNLOAD_URL is joined by placing literals side by side, so it must be a string
// literal, while the port goes through to_string. Other defaults are typed out, so changing, say,
// the limit of 8 threads in parseCommandLine means changing the text too.
std::string usageText() {
    return R"(Usage: thrumlet-server [options]

Realtime channels and the thump mailbox for Thrumlet, on one port.

  --listen ADDR:PORT          address to listen on (default 127.0.0.1:)" +
           std::to_string(THRUMLET_DEFAULT_PORT) + R"(; port 0 picks one)
  --data DIR                  directory of the embedded SQLite mailbox
                              (default $XDG_DATA_HOME/thrumlet-server)
  --database URL              use PostgreSQL instead (postgresql://…)
  --redis URL                 run as one node of a cluster that shares channels and presence
                              through Redis (redis://[:PASSWORD@]HOST[:PORT][/DB]); needs
                              --database; THRUMLET_REDIS_PASSWORD in the environment keeps
                              the password off the command line
  --key KEY                   publishable key clients must present (default: the app's
                              built-in key; THRUMLET_SERVER_KEY in the environment also works)
  --public-url URL            the https:// address the app meets this server on, for the
                              links of the /join/CODE pages (default: the address a request
                              came to; set it behind a TLS proxy)
  --download-url URL          where a /join/CODE page sends someone without the app
                              (default )" THRUMLET_DOWNLOAD_URL R"()
  --tls-cert FILE             serve https and wss with this PEM certificate chain
  --tls-key FILE              and this PEM private key; both are read again on SIGHUP
  --threads N                 I/O threads (default: number of cores, at most 8)
  --store-threads N           PostgreSQL connections (default 4)
  --retention-days N          keep thumps this many days (default 30)
  --max-thumps-per-code N     keep at most this many thumps per code (default 500)
  --max-connections-per-ip N  open connections per client address (default 256)
  --joins-per-minute N        channel joins per client address and minute (default 600)
  --rpc-per-minute N          RPC calls per client address and minute (default 1200)
  --codes-per-hour N          distinct pairing codes per client address and hour (default 100)
  --devices-per-hour N        distinct device ids per client address and hour (default 100)
  --idle-timeout SECONDS      close websockets silent this long (default 60)
  --trusted-proxy ADDR[,…]    reverse proxies (addresses or networks such as 10.0.0.0/8)
                              whose X-Forwarded-For or Forwarded header names the client
                              for the per-address limits; may be given more than once
  --log-level LEVEL           error, warning, info (default) or debug
  --vapid-key FILE            the Web Push key (a P-256 private key in PEM); default:
                              vapid-key.pem in the data directory, made on the first start
  --vapid-contact URI         a mailto: or https: address push services may reach the
                              operator at (Apple's service asks for one)
  --push-host HOST[,…]        push services the phone companion's subscriptions may name,
                              instead of the built-in ones (Google, Mozilla, Apple,
                              Microsoft); *.example.com takes the subdomains; may be given
                              more than once
  --allow-http-push-loopback  accept push endpoints on this machine and private networks,
                              and http:// ones on loopback (tests only)
  --help                      show this text
  --version                   show the version
)";
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments,
                                   const EnvironmentLookup& environment) {
    ParsedCommandLine parsed;
    ServerOptions& options = parsed.options;
    options.key = THRUMLET_DEFAULT_KEY;
    options.downloadUrl = THRUMLET_DOWNLOAD_URL;
    // Read before the flags, so --key wins over the environment, which in turn wins over the
    // built-in key. An empty variable is ignored.
    if (const auto key = environment("THRUMLET_SERVER_KEY"); key && !key->empty())
        options.key = *key;
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1. A
    // machine with 32 cores gets 8, and only --threads goes beyond that, up to 256.
    options.threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    const auto fail = [&](std::string error) {
        parsed.action = ParsedCommandLine::Action::fail;
        parsed.error = std::move(error);
        return parsed;
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        // Help and version end the loop at once: later arguments are not looked at, and the checks
        // after the loop are skipped. An earlier bad argument still wins, since it has already
        // returned.
        if (flag == "--help" || flag == "-h") {
            parsed.action = ParsedCommandLine::Action::help;
            return parsed;
        }
        if (flag == "--version") {
            parsed.action = ParsedCommandLine::Action::version;
            return parsed;
        }
        if (flag == "--allow-http-push-loopback") {
            options.allowLoopbackHttpPush = true;
            continue;
        }
        // A flag that takes text has to be named here and have a branch below. Listed without a
        // branch it would swallow its value without effect; with a branch but not listed it would
        // be refused as unknown.
        static const std::vector<std::string> valueFlags = {
            "--listen",        "--data",      "--database",   "--redis",         "--key",
            "--tls-cert",      "--tls-key",   "--log-level",  "--trusted-proxy", "--vapid-key",
            "--vapid-contact", "--push-host", "--public-url", "--download-url"};
        const NumberFlag* numeric = numberFlagNamed(flag);
        if (!numeric && std::find(valueFlags.begin(), valueFlags.end(), flag) == valueFlags.end())
            return fail("unknown argument " + flag);
        if (i + 1 >= arguments.size())
            return fail(flag + " needs a value");
        // The increment consumes the value, so the loop's own step lands on the next flag.
        // Whatever follows counts as the value, even if it looks like a flag: --data --help names
        // a directory called --help.
        const std::string& value = arguments[++i];
        if (numeric) {
            const auto count = number<std::uint64_t>(value);
            if (!count || *count < numeric->min || *count > numeric->max)
                return fail(flag + " needs a whole number from " + std::to_string(numeric->min) +
                            " to " + std::to_string(numeric->max));
            numeric->apply(options, *count);
        } else if (flag == "--listen") {
            if (!parseListen(value, options))
                return fail("--listen needs ADDR:PORT");
        } else if (flag == "--data") {
            options.dataDirectory = value;
        } else if (flag == "--database") {
            if (value.rfind("postgresql://", 0) != 0 && value.rfind("postgres://", 0) != 0)
                return fail("--database needs a postgresql:// URL");
            options.database = value;
        } else if (flag == "--log-level") {
            const auto level = parseLogLevel(value);
            if (!level)
                return fail("--log-level needs error, warning, info or debug");
            options.logLevel = *level;
        } else if (flag == "--redis") {
            options.redis = parseRedisUrl(value);
            if (!options.redis)
                return fail("--redis needs a redis://HOST[:PORT][/DB] URL");
        } else if (flag == "--key") {
            if (value.empty())
                return fail("--key must not be empty");
            options.key = value;
        } else if (flag == "--public-url" || flag == "--download-url") {
            // Named in pages and links: a web address of our own, nothing to break out of.
            if (!isPlainWebAddress(value))
                return fail(flag + " needs an https:// address (http:// only for loopback)");
            (flag == "--public-url" ? options.publicUrl : options.downloadUrl) =
                value.back() == '/' ? value.substr(0, value.size() - 1) : value;
        } else if (flag == "--trusted-proxy") {
            if (!options.trustedProxies.add(value))
                return fail("--trusted-proxy needs addresses or networks (ADDR or ADDR/BITS),"
                            " separated by commas");
        } else if (flag == "--vapid-key") {
            if (value.empty())
                return fail("--vapid-key needs a file");
            options.vapidKey = value;
        } else if (flag == "--vapid-contact") {
            const bool contact = (value.rfind("mailto:", 0) == 0 && value.size() > 7) ||
                                 (value.rfind("https://", 0) == 0 && value.size() > 8);
            if (!contact || value.size() > 256 ||
                std::any_of(value.begin(), value.end(), [](unsigned char c) {
                    // The parameter is an unsigned char so that bytes from 0x80 up do not turn
                    // negative and get refused as control characters.
                    return c <= 0x20 || c == 0x7f || c == '"' || c == '\\';
                }))
                return fail("--vapid-contact needs a mailto: or https:// address");
            options.vapidSubject = value;
        } else if (flag == "--push-host") {
            if (!options.webPushHosts.add(value))
                return fail("--push-host needs host names (HOST or *.DOMAIN), separated by commas");
        } else if (flag == "--tls-cert" || flag == "--tls-key") {
            if (value.empty())
                return fail(flag + " needs a file");
            (flag == "--tls-cert" ? options.tlsCertificate : options.tlsKey) = value;
        }
    }
    // True when exactly one of the two is set. This waits for the end of the loop because the
    // flags may come in either order.
    if (options.tlsCertificate.empty() != options.tlsKey.empty())
        return fail("--tls-cert and --tls-key go together");
    if (options.redis) {
        // Each node has its own SQLite file, so only a shared database keeps one mailbox.
        if (options.database.empty())
            return fail("--redis needs --database postgresql://…: the nodes share the mailbox");
        // A password in the URL wins; the variable only fills the gap.
        if (const auto password = environment("THRUMLET_REDIS_PASSWORD");
            password && !password->empty() && options.redis->password.empty())
            options.redis->password = *password;
    }
    // An empty --data ends up here too and gets the default. The directory is set even with
    // --database, since the Web Push key file may live in it.
    if (options.dataDirectory.empty())
        options.dataDirectory = defaultDataDirectory(environment);
    return parsed;
}

} // namespace thrumlet::server
