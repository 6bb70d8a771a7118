// SPDX-License-Identifier: MIT
#pragma once
// The server's one logger: whole lines on standard output, from any thread, below a threshold
// chosen at start.
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace thrumlet::server {

enum class LogLevel { error, warning, info, debug };

std::optional<LogLevel> parseLogLevel(std::string_view name);

void setLogThreshold(LogLevel threshold);
bool logEnabled(LogLevel level);
// Lines go to standard output unless a test points them elsewhere; the stream must outlive
// every thread that may still log.
void setLogStream(std::ostream& stream);
void writeLogLine(LogLevel level, std::string_view message);

template <typename... Parts> void log(LogLevel level, const Parts&... parts) {
    if (!logEnabled(level))
        return;
    std::ostringstream message;
    (message << ... << parts);
    writeLogLine(level, message.str());
}

template <typename... Parts> void logError(const Parts&... parts) {
    log(LogLevel::error, parts...);
}
template <typename... Parts> void logWarning(const Parts&... parts) {
    log(LogLevel::warning, parts...);
}
template <typename... Parts> void logInfo(const Parts&... parts) {
    log(LogLevel::info, parts...);
}
template <typename... Parts> void logDebug(const Parts&... parts) {
    log(LogLevel::debug, parts...);
}

} // namespace thrumlet::server
