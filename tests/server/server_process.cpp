#include "server_process.h"

#include <chrono>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace thrumlet::server {

ServerProcess::ServerProcess(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {THRUMLET_SERVER_BINARY, "--listen", "127.0.0.1:0"});
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    stdout_ = pipeEnds[0];
    if (spawned != 0)
        throw std::runtime_error("cannot start thrumlet-server");
    const std::string marker = "listening on 127.0.0.1:";
    for (;;) {
        const std::string line = readLine();
        if (line.empty())
            throw std::runtime_error("thrumlet-server did not start: " + output_);
        if (const auto at = line.find(marker); at != std::string::npos) {
            port_ = static_cast<unsigned short>(std::stoul(line.substr(at + marker.size())));
            return;
        }
    }
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0)
        stop(SIGKILL);
    if (stdout_ >= 0)
        ::close(stdout_);
}

std::string ServerProcess::readLine() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end + 1);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd descriptor{stdout_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char buffer[4096];
        const ssize_t got = ::read(stdout_, buffer, sizeof buffer);
        if (got <= 0)
            return {};
        pending_.append(buffer, static_cast<std::size_t>(got));
        output_.append(buffer, static_cast<std::size_t>(got));
    }
}

int ServerProcess::stop(int signal) {
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    while (!readLine().empty()) {
    }
    return status;
}

} // namespace thrumlet::server
