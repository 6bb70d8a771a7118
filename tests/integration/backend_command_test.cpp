// SPDX-License-Identifier: MIT
// "thrumlet --backend" against real servers on loopback: it saves only what it could use.
#include "child_process.h"
#include "server_process.h"
#include "test_ca.h"

#include <QTcpServer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

using namespace thrumlet::server;
using namespace std::chrono_literals;

namespace {

const std::string key = THRUMLET_DEFAULT_KEY;

// Runs the command as a child process with a private config directory and compares the file it
// leaves there, so the user's own backend setting plays no part.
class BackendCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "thrumlet-backend-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    struct Run {
        // Stays apart from real exit codes, which are 0 to 255, and so marks a run that did not
        // exit normally.
        int status = -1;
        std::string output;
    };

    Run thrumlet(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), THRUMLET_APP_BINARY);
        ChildProcess app(arguments, {{"XDG_CONFIG_HOME", (root_ / "config").string()},
                                     {"QT_QPA_PLATFORM", "offscreen"}});
        // The output is collected after the exit, so it holds the whole answer.
        const int status = app.waitForExit(40s);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, app.output()};
    }

    std::filesystem::path file() const { return root_ / "config" / "thrumlet" / "backend.conf"; }
    // A missing file reads as an empty string, the same as an empty one.
    std::string saved() const {
        std::ifstream in(file());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path root_;
};

} // namespace

TEST_F(BackendCommand, SavesOnlyABackendItCouldUse) {
    TestCa ca;
    // The certificate covers localhost, so with this CA given the TLS case can succeed, and
    // without it the unknown issuer is what stands in the way.
    const CertificateFiles leaf = ca.issue("localhost", "DNS:localhost,IP:127.0.0.1");
    // Three servers run at once, each with its own data directory, so that a refused case can
    // differ from a working one in a single point.
    ServerProcess plain({"--data", (root_ / "plain").string()});
    ServerProcess otherKey({"--data", (root_ / "other").string(), "--key", "another-key"});
    ServerProcess tls(
        {"--data", (root_ / "tls").string(), "--tls-cert", leaf.chain, "--tls-key", leaf.key});
    unsigned short closedPort = 0;
    {
        // Listening without a port number lets the system pick a free one. The probe closes at the
        // end of the block, which leaves a port number with nothing behind it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        closedPort = probe.serverPort();
    }
    const auto local = [](unsigned short port) {
        return "http://127.0.0.1:" + std::to_string(port);
    };
    const std::string tlsUrl = "https://localhost:" + std::to_string(tls.port());

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // 2 is expected where the arguments themselves are refused, 1 where they are in order but
        // the server cannot be reached, trusted or used with the key.
        int status;
        std::string says;
    };
    // The CA file without certificates is the server's private key file, so it exists and can be
    // read but holds the wrong thing. The line break cases matter because the file has one setting
    // per line: a key of "abc", a break and "url=..." would add a second url line.
    const Case refused[] = {
        {"plain http beyond this computer",
         {"http://thrumlet.example.org"},
         2,
         "https:// is needed"},
        {"nothing listens", {local(closedPort)}, 1, "cannot reach 127.0.0.1"},
        {"a certificate from an unknown CA", {tlsUrl}, 1, "not trusted"},
        {"the wrong key", {local(otherKey.port()), key}, 1, "refused the key (HTTP 401)"},
        {"a CA file without certificates", {tlsUrl, "--ca", leaf.key}, 2, "no PEM certificate"},
        {"an unknown option", {tlsUrl, "--insecure"}, 2, "unknown option --insecure"},
        {"a line break in the key",
         {local(plain.port()), "abc\nurl=https://other.example"},
         2,
         "control characters"},
        {"a line break in the URL", {local(plain.port()) + "\rx"}, 2, "control characters"},
        {"a CA path that is a directory", {tlsUrl, "--ca", root_.string()}, 2, "is not a file"},
    };
    // A working setting is in place before the refusals, so a run that overwrites, empties or
    // deletes the file shows up as a difference.
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file()) << "url=" << local(plain.port()) << "\n";
    const std::string before = saved();
    for (const Case& c : refused) {
        std::vector<std::string> arguments{"--backend"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Run run = thrumlet(arguments);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find("Not saved: "), std::string::npos) << c.name << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << "\n" << run.output;
        // Compared after each case, so the failure names the case that touched the file.
        EXPECT_EQ(saved(), before) << c.name;
    }

    const Run trusted = thrumlet({"--backend", tlsUrl + "/", key, "--ca", ca.certificate()});
    ASSERT_EQ(trusted.status, 0) << trusted.output;
    EXPECT_EQ(saved(), "# Written by thrumlet --backend\nurl=" + tlsUrl + "\nkey=" + key +
                           "\nca=" + ca.certificate() + "\n");
    // Nothing is left beside the file: it was written aside and renamed over the old one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file().parent_path()),
                            std::filesystem::directory_iterator()),
              1);

    const Run shown = thrumlet({"--backend"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.output.find("url=" + tlsUrl + "\n"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("ca=" + ca.certificate()), std::string::npos) << shown.output;
    // The whole key must stay out of the output, while its first six characters have to appear so
    // that a user can tell which key is set. Both can hold only for a key longer than six.
    EXPECT_EQ(shown.output.find(key), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find(key.substr(0, 6)), std::string::npos) << shown.output;

    // The saved backend is the one the client then uses.
    ChildProcess listener({THRUMLET_APP_BINARY, "--listen", "SAVED1"},
                          {{"XDG_CONFIG_HOME", (root_ / "config").string()}});
    // The listener is told nothing but the config directory, so connecting proves that the saved
    // URL, key and CA work together over TLS.
    EXPECT_TRUE(listener.waitForLine("status: Connected", 20s)) << listener.output();
}
