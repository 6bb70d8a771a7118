// SPDX-License-Identifier: MIT
#include "server_process.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace thrumlet::server {

// Starts the server as a child process for the tests and learns its port from the line it prints.
// The command is built back to front: a default --listen with port 0 goes in first, then the
// binary before it, then the launcher before both.
std::vector<std::string> ServerProcess::commandLine(std::vector<std::string> arguments,
                                                    std::vector<std::string> launcher) {
    if (std::find(arguments.begin(), arguments.end(), "--listen") == arguments.end())
        arguments.insert(arguments.begin(), {"--listen", "127.0.0.1:0"});
    arguments.insert(arguments.begin(), THRUMLET_SERVER_BINARY);
    launcher.insert(launcher.end(), arguments.begin(), arguments.end());
    return launcher;
}

ServerProcess::ServerProcess(std::vector<std::string> arguments, std::vector<std::string> launcher,
                             const std::map<std::string, std::string>& environment)
    : process_(commandLine(std::move(arguments), std::move(launcher)), environment) {
    // "listening on 127.0.0.1:PORT (…" or "listening on [::1]:PORT (…"
    const std::string marker = "listening on ";
    const auto line = process_.waitForLine(marker, std::chrono::seconds(30));
    if (!line)
        throw std::runtime_error("thrumlet-server did not start: " + process_.output());
    const std::string address = line->substr(line->find(marker) + marker.size());
    const std::string hostAndPort = address.substr(0, address.find(' '));
    port_ = static_cast<unsigned short>(std::stoul(hostAndPort.substr(hostAndPort.rfind(':') + 1)));
}

std::size_t ServerProcess::residentBytes() const {
    std::ifstream status("/proc/" + std::to_string(process_.pid()) + "/status");
    std::string line;
    // The kernel gives VmRSS in kB, hence the 1024. The result is 0 when the file or the line is
    // missing.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoul(line.substr(6)) * 1024;
    return 0;
}

} // namespace thrumlet::server
