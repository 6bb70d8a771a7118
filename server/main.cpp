// SPDX-License-Identifier: MIT
#include "base/log.h"
#include "net/server.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>

// Turns the command line and environment into options, handles help, version and bad usage at
// once, and otherwise builds one server and blocks in its run loop until it stops. Exit status 0
// means a normal end, 2 a command line that could not be used, and 1 an exception while the server
// was built or running. The log threshold is set before the server exists, so its first messages
// already obey it.
int main(int argc, char** argv) {
    using thrumlet::server::ParsedCommandLine;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedCommandLine parsed =
        thrumlet::server::parseCommandLine(arguments, [](const char* name) {
            // getenv gives null for an unset variable, which becomes nullopt; a variable set to
            // nothing arrives as an empty string, so the parser can tell the two apart.
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        });
    switch (parsed.action) {
    case ParsedCommandLine::Action::help:
        std::cout << thrumlet::server::usageText();
        return 0;
    case ParsedCommandLine::Action::version:
        std::cout << "thrumlet-server " << THRUMLET_SERVER_VERSION << "\n";
        return 0;
    case ParsedCommandLine::Action::fail:
        std::cerr << "thrumlet-server: " << parsed.error << "\n"
                  << "Try thrumlet-server --help\n";
        return 2;
    case ParsedCommandLine::Action::run:
        break;
    }
    thrumlet::server::setLogThreshold(parsed.options.logLevel);
    // A password given in the URL leaves the visible command line (ps, /proc) at once.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--redis")
            if (const auto span = thrumlet::server::redisUrlPasswordSpan(argv[i + 1]))
                std::fill_n(argv[i + 1] + span->first, span->second, '*');
    try {
        thrumlet::server::Server server(parsed.options);
        // An empty database option means the SQLite store; this name only feeds the log line.
        const char* store = parsed.options.database.empty() ? "sqlite" : "postgresql";
        thrumlet::server::logInfo(
            "listening on ", server.address(), " (store: ", store,
            parsed.options.tlsCertificate.empty() ? "" : ", https and wss", ")",
            parsed.options.redis ? " (cluster: redis " + parsed.options.redis->display() + ")"
                                 : std::string());
        server.run();
        thrumlet::server::logInfo("stopped");
        return 0;
    } catch (const std::exception& error) {
        thrumlet::server::logError(error.what());
        return 1;
    }
}
