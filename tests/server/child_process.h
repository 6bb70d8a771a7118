// SPDX-License-Identifier: MIT
#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace thrumlet::server {

// A child process whose standard output is read line by line; killed when dropped.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> arguments,
                 const std::map<std::string, std::string>& extraEnvironment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line that contains text, skipping others; nothing at the deadline or the end.
    std::optional<std::string> waitForLine(const std::string& text, std::chrono::milliseconds wait);
    // Sends the signal and waits for the exit; returns the wait status.
    int stop(int signal);
    // Sends the signal and goes on.
    void signal(int signal);
    // Waits for the process to end by itself; returns the wait status, or -1 at the deadline.
    int waitForExit(std::chrono::milliseconds wait);
    pid_t pid() const { return pid_; }
    // Everything printed so far.
    const std::string& output() const { return output_; }

private:
    std::optional<std::string> readLine(std::chrono::steady_clock::time_point deadline);
    void drain();

    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string output_;
    std::string pending_;
};

} // namespace thrumlet::server
