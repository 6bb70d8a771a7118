// SPDX-License-Identifier: MIT
#include "base/log.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

using namespace thrumlet::server;

namespace {

// Checks log output by sending it to a string stream and reading the text back. The stream and the
// threshold are shared by the whole process, so the fixture puts both back after each test;
// otherwise later lines would go to a stream that died with the fixture.
class LogTest : public testing::Test {
protected:
    void SetUp() override { setLogStream(captured); }
    void TearDown() override {
        setLogStream(std::cout);
        setLogThreshold(LogLevel::info);
    }
    std::ostringstream captured;
};

} // namespace

TEST_F(LogTest, LinesBelowTheThresholdAreDroppedAndTheRestNameTheirLevel) {
    setLogThreshold(LogLevel::warning);
    logError("store call failed: ", "disk full");
    logWarning("push to ", "https://push.example/…", " was answered with HTTP ", 410);
    logInfo("listening on 127.0.0.1:1");
    logDebug("not shown");
    EXPECT_EQ(captured.str(), "thrumlet-server: error: store call failed: disk full\n"
                              "thrumlet-server: warning: push to https://push.example/… was "
                              "answered with HTTP 410\n");

    // Empties the captured text, so the next comparison sees just the lines logged after it.
    captured.str({});
    setLogThreshold(LogLevel::debug);
    logInfo("stopped");
    logDebug("closing ", 3, " sockets");
    EXPECT_EQ(captured.str(),
              "thrumlet-server stopped\nthrumlet-server: debug: closing 3 sockets\n");
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
    constexpr int threads = 8;
    constexpr int linesEach = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t] {
            // The message is passed in several pieces, which could mix between threads if they
            // were written one by one.
            for (int i = 0; i < linesEach; ++i)
                logInfo("writer ", t, " line ", i, " of a longer message than one write");
        });
    // All writers must have ended before the stream is read.
    for (auto& writer : writers)
        writer.join();
    std::istringstream lines(captured.str());
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_TRUE(line.starts_with("thrumlet-server writer ") &&
                    line.ends_with(" of a longer message than one write"))
            << line;
    // 8 writers with 200 lines make 1600; a lost or split line changes the count.
    EXPECT_EQ(count, threads * linesEach);
}

TEST(LogLevelNames, ParseTheFourLevelsOnly) {
    EXPECT_EQ(parseLogLevel("error"), LogLevel::error);
    EXPECT_EQ(parseLogLevel("warning"), LogLevel::warning);
    EXPECT_EQ(parseLogLevel("info"), LogLevel::info);
    EXPECT_EQ(parseLogLevel("debug"), LogLevel::debug);
    // Case matters, and an unknown name gives no level instead of a default.
    EXPECT_EQ(parseLogLevel("Info"), std::nullopt);
    EXPECT_EQ(parseLogLevel(""), std::nullopt);
}
