// SPDX-License-Identifier: MIT
#include "server_process.h"

#include <stdexcept>

namespace thrumlet::server {

std::vector<std::string> ServerProcess::commandLine(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {THRUMLET_SERVER_BINARY, "--listen", "127.0.0.1:0"});
    return arguments;
}

ServerProcess::ServerProcess(std::vector<std::string> arguments)
    : process_(commandLine(std::move(arguments))) {
    const std::string marker = "listening on 127.0.0.1:";
    const auto line = process_.waitForLine(marker, std::chrono::seconds(30));
    if (!line)
        throw std::runtime_error("thrumlet-server did not start: " + process_.output());
    port_ =
        static_cast<unsigned short>(std::stoul(line->substr(line->find(marker) + marker.size())));
}

} // namespace thrumlet::server
