// SPDX-License-Identifier: MIT
#pragma once
// Small loopback clients for the server tests: a websocket, one HTTP call, and an HTTP
// endpoint that records what is posted to it. Every wait has a deadline.
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace thrumlet::server {

struct HttpResult {
    unsigned status = 0; // 0: no answer
    std::string body;
    // By the name as the server wrote it.
    std::map<std::string, std::string> headers = {};
};

HttpResult httpPost(unsigned short port, const std::string& target, const std::string& body,
                    const std::map<std::string, std::string>& headers,
                    const std::string& fromAddress = "127.0.0.1");

HttpResult httpGet(unsigned short port, const std::string& target,
                   const std::map<std::string, std::string>& headers = {});

// Sends the POST, waits so that the server can answer, then resets the connection without
// reading the answer: an answer lost on the way.
void httpPostThenReset(unsigned short port, const std::string& target, const std::string& body,
                       const std::map<std::string, std::string>& headers,
                       std::chrono::milliseconds wait);

// The answer to a plain GET of the websocket path (a refused upgrade shows here).
HttpResult websocketRefusal(unsigned short port, const std::string& query,
                            const std::map<std::string, std::string>& headers = {});

// Writes bytes in one send on a fresh connection, then collects what comes back until it
// holds until, the server closes, or the wait ends.
std::string rawExchange(unsigned short port, const std::string& bytes, const std::string& until,
                        std::chrono::milliseconds wait);

// A client text frame, masked (with a zero key) as clients must send them.
std::string maskedTextFrame(const std::string& text);

struct ReceivedFrame {
    std::string data;
    bool binary = false;
};

class WebSocketClient {
public:
    // Throws when the upgrade is refused.
    WebSocketClient(unsigned short port, const std::string& query,
                    const std::string& fromAddress = "127.0.0.1",
                    const std::map<std::string, std::string>& headers = {});
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    void sendText(const std::string& text);
    void sendJson(const nlohmann::json& message) { sendText(message.dump()); }
    void sendBinary(const std::string& bytes);
    // The next frame, or nothing when the deadline passes or the socket closed.
    std::optional<ReceivedFrame> read(std::chrono::milliseconds wait = std::chrono::seconds(5));
    // The next text frame whose "event" (V1 object) or fourth element (V2 array) is event.
    std::optional<nlohmann::json>
    readEvent(const std::string& event, std::chrono::milliseconds wait = std::chrono::seconds(5));
    // True once the server has closed the socket within the wait.
    bool closedWithin(std::chrono::milliseconds wait);
    // Drops the TCP connection without a closing handshake.
    void vanish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Accepts HTTP POSTs on 127.0.0.1 and keeps their bodies.
class RecordingEndpoint {
public:
    RecordingEndpoint();
    ~RecordingEndpoint();
    RecordingEndpoint(const RecordingEndpoint&) = delete;
    RecordingEndpoint& operator=(const RecordingEndpoint&) = delete;

    std::string url() const;
    std::optional<std::string> nextBody(std::chrono::milliseconds wait);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Connections to the server that send bytes (perhaps none) and then nothing more.
class StalledConnections {
public:
    StalledConnections(unsigned short port, std::size_t count, const std::string& bytes = {});
    ~StalledConnections();
    StalledConnections(const StalledConnections&) = delete;
    StalledConnections& operator=(const StalledConnections&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A port on 127.0.0.1 that takes connections (the kernel completes them) and never answers.
class SilentEndpoint {
public:
    SilentEndpoint();
    ~SilentEndpoint();
    SilentEndpoint(const SilentEndpoint&) = delete;
    SilentEndpoint& operator=(const SilentEndpoint&) = delete;

    std::string url(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace thrumlet::server
