// SPDX-License-Identifier: MIT
#pragma once
// Frames, calls and a scratch directory shared by the tests that run thrumlet-server.
#include "test_client.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

namespace thrumlet::server::testing {

// v1Query and rpc both send this key, one in the query string and the other as the apikey header.
inline const std::string key = THRUMLET_DEFAULT_KEY;
inline const std::string topic = "realtime:thrumlet-QWERTY";

inline std::string v1Query() {
    return "apikey=" + key + "&vsn=1.0.0";
}

class TempDirectory {
public:
    TempDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "thrumlet-srv-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X in place, so the pattern has to be a
        // writable string that ends in them.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDirectory() { std::filesystem::remove_all(path_); }
    // A copy would remove the same directory a second time, perhaps while the first is still using
    // it. Deleting the copies also leaves the class without moves.
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// nlohmann reads a braced list of pairs that start with a string as an object, so presenceKey ends
// up at payload.config.presence.key.
inline nlohmann::json join(const std::string& presenceKey, const std::string& ref = "1",
                           const std::string& onTopic = topic) {
    return {
        {"topic", onTopic},
        {"event", "phx_join"},
        {"payload",
         {{"config", {{"broadcast", {{"self", false}}}, {"presence", {{"key", presenceKey}}}}}}},
        {"ref", ref}};
}

// The outer event says presence, the inner one says track and wraps meta. The fixed ref 2 differs
// from join's default 1 and broadcast's 3.
inline nlohmann::json track(const nlohmann::json& meta, const std::string& onTopic = topic) {
    return {{"topic", onTopic},
            {"event", "presence"},
            {"payload", {{"type", "presence"}, {"event", "track"}, {"payload", meta}}},
            {"ref", "2"}};
}

inline nlohmann::json broadcast(const nlohmann::json& payload, const std::string& onTopic = topic) {
    return {{"topic", onTopic},
            {"event", "broadcast"},
            {"payload", {{"type", "broadcast"}, {"event", "thump"}, {"payload", payload}}},
            {"ref", "3"}};
}

inline nlohmann::json heartbeat(const std::string& ref) {
    return {{"topic", "phoenix"},
            {"event", "heartbeat"},
            {"payload", nlohmann::json::object()},
            {"ref", ref}};
}

inline HttpResult rpc(unsigned short port, const std::string& function, const nlohmann::json& body,
                      const std::string& from = "127.0.0.1") {
    return httpPost(port, "/rest/v1/rpc/" + function, body.dump(), {{"apikey", key}}, from);
}

// Joins and waits for the join reply and the presence state.
inline void joinAndSettle(WebSocketClient& client, const std::string& presenceKey,
                          const std::string& onTopic = topic) {
    client.sendJson(join(presenceKey, "1", onTopic));
    // The ASSERT macros need a void function and on failure leave just this one, so the calling
    // test runs on unless it checks for the fatal failure itself.
    ASSERT_TRUE(client.readEvent("phx_reply"));
    ASSERT_TRUE(client.readEvent("presence_state"));
}

} // namespace thrumlet::server::testing
