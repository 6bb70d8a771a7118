// SPDX-License-Identifier: MIT
#include "base/device_key.h"
#include "child_process.h"
#include "server_process.h"
#include "server_test_support.h"
#include "test_client.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

using namespace thrumlet::server;
namespace support = thrumlet::server::testing;
using namespace std::chrono_literals;

namespace {

// The limit for things that should happen. A wait for something that should not happen uses a much
// shorter time, since a passing run can spend it whole.
constexpr auto patience = 20s;

// Server and app run as separate processes and meet through one temporary directory: the server
// keeps its data there, and the app finds the server's address and key in backend.conf under the
// config directory.
class AppAgainstServer : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so it needs a string of its own
        // that it can change.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "thrumlet-app-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        // Has to come before startServer(), because opening backend.conf for writing does not
        // create missing directories.
        std::filesystem::create_directories(root_ / "config" / "thrumlet");
        startServer();
    }
    void TearDown() override {
        // The server is ended before the directory it works in is deleted.
        server_.reset();
        std::filesystem::remove_all(root_);
    }

    // Starts (or restarts) the server on the same data and points the app at its port.
    void startServer(std::vector<std::string> options = {}) {
        // Without this the assignment below would start the new server while the old one still
        // held the same data directory.
        server_.reset();
        options.insert(options.begin(), {"--data", (root_ / "data").string()});
        server_ = std::make_unique<ServerProcess>(std::move(options));
        // The port is known only once the server runs and can differ after a restart, so the file
        // is written again each time. The temporary stream closes at the end of the statement,
        // before an app can be started.
        std::ofstream(root_ / "config" / "thrumlet" / "backend.conf")
            << "url=http://127.0.0.1:" << server_->port() << "\nkey=" << THRUMLET_DEFAULT_KEY
            << "\n";
    }

    // The child reads its settings from the test's directory instead of the user's, and the
    // offscreen platform lets it run without a display.
    std::unique_ptr<ChildProcess> app(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), THRUMLET_APP_BINARY);
        return std::make_unique<ChildProcess>(
            arguments,
            std::map<std::string, std::string>{{"XDG_CONFIG_HOME", (root_ / "config").string()},
                                               {"QT_QPA_PLATFORM", "offscreen"}});
    }

    // Returns once the sender has exited, so a test can rely on the thump having been sent before
    // its next step. A failed ASSERT leaves only this helper, not the test that called it.
    void sendAndExpectSuccess(const std::string& code, const std::string& pattern) {
        const auto sender = app({"--send", code, pattern});
        ASSERT_TRUE(sender->waitForLine("sent " + pattern, patience)) << sender->output();
        const int status = sender->waitForExit(patience);
        // The exit code means something only after a normal exit, not after a signal.
        ASSERT_TRUE(WIFEXITED(status)) << sender->output();
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    std::filesystem::path root_;
    std::unique_ptr<ServerProcess> server_;
};

} // namespace

TEST_F(AppAgainstServer, ListenerSeesTheSendersPresenceAndItsThump) {
    const auto listener = app({"--listen", "livecode"});
    // The sender starts only after this, so its presence and its thump have to reach a listener
    // that is already connected.
    ASSERT_TRUE(listener->waitForLine("status: Connected", patience)) << listener->output();
    const auto sender = app({"--send", "livecode", "tap"});
    // Presence lists the sender under deviceKey() of its identity, not under "cli-sender" itself.
    EXPECT_TRUE(listener->waitForLine("\"" + deviceKey("cli-sender") + "\": [\"Terminal=active\"]",
                                      patience))
        << listener->output();
    EXPECT_TRUE(listener->waitForLine("thump: tap from Terminal", patience)) << listener->output();
    const int status = sender->waitForExit(patience);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(AppAgainstServer, ThumpSentWhileNobodyListensIsDeliveredOncePerIdentity) {
    sendAndExpectSuccess("waitcode", "heartbeat");
    {
        // Lives only to the end of this block, so the listener started later is a fresh process
        // with the same identity.
        const auto first = app({"--listen", "waitcode"});
        EXPECT_TRUE(first->waitForLine("thump: heartbeat from Terminal", patience))
            << first->output();
        // A listener ended between printing and acknowledging would print it once more.
        const auto acknowledged = [&] {
            // Asks with peek_thumps, since a call that took the thumps would empty the list itself
            // and prove nothing. The code is in capitals here although the app was given
            // "waitcode": both spellings have to name the same mailbox.
            const auto left = httpPost(server_->port(), "/rest/v1/rpc/peek_thumps",
                                       R"({"p_code":"WAITCODE","p_me":"cli-listener"})",
                                       {{"apikey", THRUMLET_DEFAULT_KEY}});
            // The status is tested first, so the body of a failed request is not parsed.
            return left.status == 200u && nlohmann::json::parse(left.body).empty();
        };
        const auto until = std::chrono::steady_clock::now() + patience;
        while (!acknowledged() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        // Asks once more after the loop, so the result does not depend on whether the loop ended
        // by success or by time.
        EXPECT_TRUE(acknowledged());
    }
    const auto again = app({"--listen", "waitcode"});
    // Silence counts only from a listener that is connected, so this comes before the wait for no
    // thump.
    ASSERT_TRUE(again->waitForLine("status: Connected", patience));
    EXPECT_FALSE(again->waitForLine("thump:", 1500ms)) << "delivered twice to one identity";

    // An identity that has not asked before still gets the thump, although the first listener
    // acknowledged it: delivery is counted for each identity, not once for the code.
    const auto other = httpPost(server_->port(), "/rest/v1/rpc/take_thumps",
                                R"({"p_code":"WAITCODE","p_me":"second-device"})",
                                {{"apikey", THRUMLET_DEFAULT_KEY}});
    ASSERT_EQ(other.status, 200u);
    const auto rows = nlohmann::json::parse(other.body);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["pattern"], "heartbeat");
    EXPECT_EQ(rows[0]["from_name"], "Terminal");
}

TEST_F(AppAgainstServer, ServerRestartBetweenSendAndListenLosesNothing) {
    sendAndExpectSuccess("restartcode", "double");
    // The sender has already exited, so the thump can come only from what the old server left in
    // the data directory. The listener finds the new port in the rewritten backend.conf.
    startServer();
    const auto listener = app({"--listen", "restartcode"});
    EXPECT_TRUE(listener->waitForLine("thump: double from Terminal", patience))
        << listener->output();
}

TEST_F(AppAgainstServer, TheKeyShownInPresenceCannotActForItsDevice) {
    // Replaces the server from SetUp before anything connects, as a later restart would cut
    // connections and could change the port.
    startServer({"--allow-http-push-loopback"});
    const std::string topic = "realtime:thrumlet-KEYCODE";
    std::string shown;
    {
        const auto listener = app({"--listen", "keycode"});
        ASSERT_TRUE(listener->waitForLine("status: Connected", patience)) << listener->output();
        WebSocketClient watcher(server_->port(), support::v1Query());
        watcher.sendJson(support::join("watcher", "1", topic));
        // The listener tracks after its join reply, so it may show up in a later diff.
        auto seen = watcher.readEvent("presence_state");
        // Stops at the first foreign key, when no event arrives, or after five rounds, so
        // unrelated diffs cannot keep the test running.
        for (int diffs = 0; seen && shown.empty() && diffs < 5; ++diffs) {
            // A presence_state payload maps the keys directly, while a presence_diff puts the
            // newcomers under "joins"; both end up as the same kind of map.
            const auto& members = seen->at("payload").contains("joins")
                                      ? seen->at("payload").at("joins")
                                      : seen->at("payload");
            // The watcher is a member too and has to be passed over, or its own key could be taken
            // for the listener's.
            for (const auto& [key, entry] : members.items())
                if (key != "watcher")
                    shown = key;
            if (shown.empty())
                seen = watcher.readEvent("presence_diff");
        }
    }
    ASSERT_EQ(shown, deviceKey("cli-listener")) << "presence shows the key, not the id";

    // Someone who read that key tries to act for the listener while it is away.
    RecordingEndpoint phone;
    RecordingEndpoint intruder;
    const auto registerPush = [&](const std::string& device, const std::string& url) {
        return support::rpc(server_->port(), "register_push",
                            {{"p_code", "KEYCODE"}, {"p_me", device}, {"p_endpoint", url}})
            .status;
    };
    // The device registers first. If the server took the shown key for the device's identity, the
    // second registration would replace this one and the phone would get nothing.
    ASSERT_EQ(registerPush("cli-listener", phone.url()), 204u);
    ASSERT_EQ(registerPush(shown, intruder.url()), 204u);
    sendAndExpectSuccess("keycode", "tap");
    EXPECT_TRUE(phone.nextBody(patience)) << "the device's own endpoint was replaced";
    // The call itself may succeed. What counts is that it leaves the device's mailbox alone, which
    // the listener below shows by still receiving the tap.
    const auto taken =
        support::rpc(server_->port(), "take_thumps", {{"p_code", "KEYCODE"}, {"p_me", shown}});
    ASSERT_EQ(taken.status, 200u);

    const auto listener = app({"--listen", "keycode"});
    EXPECT_TRUE(listener->waitForLine("thump: tap from Terminal", patience))
        << "the device's mailbox was taken by its key: " << listener->output();
}

// On a computer where the app has run, the command line is that computer: it joins under the
// app's identity and the computer's name, never as "Terminal", and it only reads what waits
// for this computer, which stays there for the app to feel.
TEST_F(AppAgainstServer, TheCommandLineOfAComputerWithTheAppIsThatComputer) {
    // A second config home stands for a computer with the app: the same backend, plus a settings
    // file that holds a device identity. The fixture's own config has no such file, so its senders
    // go by "Terminal".
    const std::filesystem::path laptop = root_ / "laptop";
    std::filesystem::create_directories(laptop / "thrumlet");
    // Copies the port of the server now running; a restart after this would leave the copy out of
    // date.
    std::filesystem::copy_file(root_ / "config" / "thrumlet" / "backend.conf",
                               laptop / "thrumlet" / "backend.conf");
    std::ofstream(laptop / "thrumlet" / "thrumlet.conf") << "[General]\ndeviceID=LAPTOP-ONE\n";
    const auto onLaptop = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), THRUMLET_APP_BINARY);
        return std::make_unique<ChildProcess>(
            arguments, std::map<std::string, std::string>{{"XDG_CONFIG_HOME", laptop.string()},
                                                          {"QT_QPA_PLATFORM", "offscreen"}});
    };

    // Both taps are sent before the laptop first runs, so they wait there for LAPTOP-ONE.
    sendAndExpectSuccess("samecode", "tap");
    sendAndExpectSuccess("samecode", "tap");
    const auto partner = app({"--listen", "samecode"});
    ASSERT_TRUE(partner->waitForLine("status: Connected", patience)) << partner->output();

    const auto sender = onLaptop({"--send", "samecode", "double"});
    ASSERT_TRUE(sender->waitForLine("sent double", patience)) << sender->output();
    const int status = sender->waitForExit(patience);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sender->output();
    // Read after the exit, when the sender has printed all it is going to.
    const std::string& sent = sender->output();
    std::size_t shown = 0;
    // Each search starts one character past the last match, so two waiting taps give 2, and a tap
    // printed twice would raise the count.
    for (std::size_t at = sent.find("thump: tap from Terminal"); at != std::string::npos;
         at = sent.find("thump: tap from Terminal", at + 1))
        ++shown;
    EXPECT_EQ(shown, 2u) << sent;

    const std::string laptopEntry = "\"" + deviceKey("LAPTOP-ONE") + "\": [\"";
    const auto seen = partner->waitForLine(laptopEntry, patience);
    ASSERT_TRUE(seen) << partner->output();
    // Cuts off the key and the opening bracket, so the text begins with the name: "K":
    // ["Box=active"] leaves Box=active"].
    const std::string names = seen->substr(seen->find(laptopEntry) + laptopEntry.size());
    // A search backwards from position 0 can match only at the very start, so this rules out a
    // list that begins with that name.
    EXPECT_NE(names.rfind("Terminal=", 0), 0u) << *seen;
    // The partner also receives the two earlier taps from Terminal, so the pattern has to name the
    // double to pick out the laptop's thump.
    const auto felt = partner->waitForLine("thump: double from ", patience);
    ASSERT_TRUE(felt) << partner->output();
    EXPECT_EQ(felt->find("Terminal"), std::string::npos) << *felt;

    // Asked after the laptop's run has ended: showing the taps must not have used them up. A count
    // of 2 also leaves no room for its own double in its mailbox.
    const auto waiting = httpPost(server_->port(), "/rest/v1/rpc/peek_thumps",
                                  R"({"p_code":"SAMECODE","p_me":"LAPTOP-ONE"})",
                                  {{"apikey", THRUMLET_DEFAULT_KEY}});
    ASSERT_EQ(waiting.status, 200u);
    EXPECT_EQ(nlohmann::json::parse(waiting.body).size(), 2u)
        << "both still wait for the app: " << waiting.body;
}
