#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace thrumlet::server {

// A thrumlet-server child process on 127.0.0.1 with a port of its own choosing.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> arguments);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    unsigned short port() const { return port_; }
    // Sends the signal and waits for the exit; returns the exit status and the output.
    int stop(int signal);
    const std::string& output() const { return output_; }

private:
    std::string readLine();

    pid_t pid_ = -1;
    int stdout_ = -1;
    unsigned short port_ = 0;
    std::string output_;
    std::string pending_;
};

} // namespace thrumlet::server
