// SPDX-License-Identifier: MIT
#pragma once
// Memory and CPU of the broker's processes (nginx has several), read from /proc.
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

class ProcessWatch {
public:
    // A comma-separated list of process ids; empty watches nothing.
    explicit ProcessWatch(const std::string& pids) {
        std::stringstream list(pids);
        for (std::string pid; std::getline(list, pid, ',');)
            if (!pid.empty())
                pids_.push_back(pid);
    }

    bool empty() const { return pids_.empty(); }

    long residentKiB() const {
        long total = 0;
        for (const auto& pid : pids_) {
            std::ifstream status("/proc/" + pid + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmRSS:", 0) == 0)
                    total += std::stol(line.substr(6));
        }
        return total;
    }

    // User and system time of all the processes, in seconds.
    double cpuSeconds() const {
        double ticks = 0;
        for (const auto& pid : pids_) {
            std::ifstream stat("/proc/" + pid + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), {});
            // Fields after the command name, which may hold spaces, start behind ')'.
            std::stringstream fields(text.substr(text.rfind(')') + 2));
            std::string field;
            for (int index = 3; index <= 15 && fields >> field; ++index)
                if (index == 14 || index == 15)
                    ticks += std::stod(field);
        }
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

private:
    std::vector<std::string> pids_;
};

} // namespace bench
