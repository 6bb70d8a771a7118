// SPDX-License-Identifier: MIT
#pragma once
#include "child_process.h"

#include <string>
#include <vector>

namespace thrumlet::server {

// A thrumlet-server child process on 127.0.0.1 (unless the arguments say --listen) with a
// port of its own choosing.
class ServerProcess {
public:
    // launcher, when given, runs the server (for example prlimit with its options and "--").
    explicit ServerProcess(std::vector<std::string> arguments,
                           std::vector<std::string> launcher = {},
                           const std::map<std::string, std::string>& environment = {});

    unsigned short port() const { return port_; }
    pid_t pid() const { return process_.pid(); }
    // Resident memory of the server process in bytes, from /proc.
    std::size_t residentBytes() const;
    // Sends the signal and waits for the exit; returns the wait status.
    int stop(int signal) { return process_.stop(signal); }
    void signal(int signal) { process_.signal(signal); }
    const std::string& output() const { return process_.output(); }
    // Waits for a line of the server's output that contains text.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds wait) {
        return process_.waitForLine(text, wait).has_value();
    }

private:
    static std::vector<std::string> commandLine(std::vector<std::string> arguments,
                                                std::vector<std::string> launcher);

    ChildProcess process_;
    unsigned short port_ = 0;
};

} // namespace thrumlet::server
