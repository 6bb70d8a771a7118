// SPDX-License-Identifier: MIT
#include "base/log.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace thrumlet::server {
namespace {

// Filters by an atomic level and writes lines to one shared stream. Logging threads read the level
// without a lock, while the stream pointer is used and replaced only under streamMutex.
// writeLogLine does not check the level itself; the log template asks logEnabled first.
std::atomic<LogLevel> threshold{LogLevel::info};
std::mutex streamMutex;
std::ostream* stream = &std::cout;

// Info lines read as sentences about the server ("thrumlet-server listening on …"); the others
// name their level so that a search for problems finds them.
std::string_view prefix(LogLevel level) {
    switch (level) {
    case LogLevel::error:
        return "thrumlet-server: error: ";
    case LogLevel::warning:
        return "thrumlet-server: warning: ";
    case LogLevel::info:
        return "thrumlet-server ";
    case LogLevel::debug:
        return "thrumlet-server: debug: ";
    }
    return "thrumlet-server ";
}

} // namespace

std::optional<LogLevel> parseLogLevel(std::string_view name) {
    if (name == "error")
        return LogLevel::error;
    if (name == "warning")
        return LogLevel::warning;
    if (name == "info")
        return LogLevel::info;
    if (name == "debug")
        return LogLevel::debug;
    // Names match exactly, so "Info" or an empty name gives none.
    return std::nullopt;
}

void setLogThreshold(LogLevel level) {
    threshold.store(level, std::memory_order_relaxed);
}

bool logEnabled(LogLevel level) {
    // Relies on the enumerators running from error to debug: at threshold warning, error and
    // warning pass but info does not.
    return level <= threshold.load(std::memory_order_relaxed);
}

void setLogStream(std::ostream& target) {
    const std::lock_guard lock(streamMutex);
    stream = &target;
}

void writeLogLine(LogLevel level, std::string_view message) {
    // The line is built before locking, so the mutex is held only for output.
    std::string line(prefix(level));
    line.append(message);
    line.push_back('\n');
    const std::lock_guard lock(streamMutex);
    stream->write(line.data(), static_cast<std::streamsize>(line.size()));
    stream->flush();
}

} // namespace thrumlet::server
