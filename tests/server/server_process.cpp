// SPDX-License-Identifier: MIT
#include "server_process.h"

#include <fstream>
#include <stdexcept>

namespace thrumlet::server {

std::vector<std::string> ServerProcess::commandLine(std::vector<std::string> arguments,
                                                    std::vector<std::string> launcher) {
    arguments.insert(arguments.begin(), {THRUMLET_SERVER_BINARY, "--listen", "127.0.0.1:0"});
    launcher.insert(launcher.end(), arguments.begin(), arguments.end());
    return launcher;
}

ServerProcess::ServerProcess(std::vector<std::string> arguments, std::vector<std::string> launcher,
                             const std::map<std::string, std::string>& environment)
    : process_(commandLine(std::move(arguments), std::move(launcher)), environment) {
    const std::string marker = "listening on 127.0.0.1:";
    const auto line = process_.waitForLine(marker, std::chrono::seconds(30));
    if (!line)
        throw std::runtime_error("thrumlet-server did not start: " + process_.output());
    port_ =
        static_cast<unsigned short>(std::stoul(line->substr(line->find(marker) + marker.size())));
}

std::size_t ServerProcess::residentBytes() const {
    std::ifstream status("/proc/" + std::to_string(process_.pid()) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoul(line.substr(6)) * 1024;
    return 0;
}

} // namespace thrumlet::server
