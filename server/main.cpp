// SPDX-License-Identifier: MIT
#include "core/log.h"
#include "net/server.h"

#include <cstdlib>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    using thrumlet::server::ParsedCommandLine;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedCommandLine parsed =
        thrumlet::server::parseCommandLine(arguments, [](const char* name) {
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
    try {
        thrumlet::server::Server server(parsed.options);
        const char* store = parsed.options.database.empty() ? "sqlite" : "postgresql";
        thrumlet::server::logInfo("listening on ", server.address(), " (store: ", store,
                                  parsed.options.tlsCertificate.empty() ? "" : ", https and wss",
                                  ")");
        server.run();
        thrumlet::server::logInfo("stopped");
        return 0;
    } catch (const std::exception& error) {
        thrumlet::server::logError(error.what());
        return 1;
    }
}
