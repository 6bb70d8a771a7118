// SPDX-License-Identifier: MIT
#include "shell/updater.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Covers the reading of a release feed, the choice of its address, the comparison of versions and
// whole checks by an Updater. The first three are plain function calls. The Updater tests need an
// App declared before any FeedServer, because sockets need the application and must be gone before
// it. In checkOnce one local event loop drives both the server and the updater on the same thread,
// until onChecked reports or a time limit ends the wait.
TEST(ReleaseFeed, ReadsVersionAndPage) {
    const auto release = parseReleaseFeed(R"({"version":"1.2.0","url":"https://example.org/get"})");
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, u"1.2.0"_s);
    EXPECT_EQ(release->page, QUrl(u"https://example.org/get"_s));
    // Each body must be refused as a whole: no JSON object, a missing or empty field, or a page
    // that is not a web address. The last literal uses the delimiter x because its text contains
    // )" and would end a plain raw string early.
    for (const char* body :
         {"", "[]", "not json", R"({"version":"1.2.0"})", R"({"url":"https://example.org"})",
          R"({"version":"","url":"https://example.org"})",
          R"({"version":"2","url":"file:///usr/bin/xterm"})",
          R"x({"version":"2","url":"javascript:alert(1)"})x"})
        EXPECT_FALSE(parseReleaseFeed(body)) << body;
}

TEST(ReleaseFeed, TheSettingFileMayNameAnotherFeed) {
    const QUrl builtIn(u"https://thrumlet.app/releases/latest.json"_s);
    EXPECT_EQ(releaseFeedSetting({}, builtIn), builtIn);
    // The function takes the file's text, not its path. The line starting with # is passed over
    // and the feed line after it counts.
    EXPECT_EQ(releaseFeedSetting("# mirror\nfeed=http://127.0.0.1:9/latest.json\n", builtIn),
              QUrl(u"http://127.0.0.1:9/latest.json"_s));
    // An empty value, a malformed address, a file address and an unknown key all fall back to the
    // built-in feed.
    for (const char* settings :
         {"feed=", "feed=not a url", "feed=file:///etc/passwd", "url=https://example.org/x.json"})
        EXPECT_EQ(releaseFeedSetting(settings, builtIn), builtIn) << settings;
}

TEST(ReleaseFeed, ComparesVersionsByNumber) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Parts compare as numbers, so 1.10.0 is above 1.9.3 although "10" sorts before "9" as text. A
    // missing part counts as 0, a leading v is ignored, and "x" in 1.x ranks equal to 0. The
    // result must be exactly 1, 0 or -1.
    const Case cases[] = {{"1.10.0", "1.9.3", 1},
                          {"0.1.0", "0.1", 0},
                          {"v2.0", "1.99", 1},
                          {"0.1.0", "0.1.1", -1},
                          {"1.0.0", "1.0.0", 0},
                          // Parts past 64 bits compare exactly, not as 0.
                          {"1.18446744073709551616", "1.18446744073709551615", 1},
                          {"1.99999999999999999999999", "1.1", 1},
                          {"1.00000000000000000000002", "1.2", 0},
                          {"1.x", "1.0", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.sign)
            << c.a << " vs " << c.b;
}

namespace {

// A loopback HTTP server that answers each request with one fixed reply, or not at all.
class FeedServer {
public:
    // Listening without a port number lets the system pick a free one, which url() then reads
    // back. The handlers hold `this`, so the server has to outlive its use by a check.
    explicit FeedServer(QByteArray reply) : reply_(std::move(reply)) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                socket->readAll();
                // An empty reply leaves the connection open and unanswered, which is how a test
                // gets a server that stays silent.
                if (!reply_.isEmpty())
                    socket->write(reply_);
            });
        });
    }
    QUrl url() const {
        return QUrl(u"http://127.0.0.1:%1/latest.json"_s.arg(server_.serverPort()));
    }

private:
    QByteArray reply_;
    QTcpServer server_;
};

QByteArray okReply(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Runs one check to its end and returns what it reported. onChecked is set before check() so that
// no report can be missed. If none comes within 5 seconds the loop ends anyway and the default
// UpdateCheck is returned, so a hang shows up as a failed expectation.
UpdateCheck checkOnce(const QUrl& feed, bool userInitiated = true) {
    Updater updater(feed, u"0.1.0"_s, Updater::Timings{300ms, 24h});
    UpdateCheck result;
    QEventLoop loop;
    updater.onChecked = [&](const UpdateCheck& check) {
        result = check;
        loop.quit();
    };
    // The loop is the timer's context object, so a timer still pending when the loop is destroyed
    // is dropped.
    QTimer::singleShot(5s, &loop, &QEventLoop::quit);
    updater.check(userInitiated);
    loop.exec();
    return result;
}

// Owns the application for the length of one test, and makes one only if none exists yet;
// otherwise `app` stays null and the existing one is left alone.
struct App {
    App() {
        static int argc = 1;
        static char name[] = "updater_test";
        static char* argv[] = {name};
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
    }
    std::unique_ptr<QCoreApplication> app;
};

} // namespace

TEST(Updater, SaysWhetherANewerVersionExists) {
    App app;
    FeedServer newer(okReply(R"({"version":"0.2.0","url":"https://example.org/get"})"));
    const UpdateCheck found = checkOnce(newer.url());
    EXPECT_EQ(found.outcome, UpdateCheck::Outcome::Newer);
    EXPECT_TRUE(found.userInitiated);
    EXPECT_EQ(found.release->page, QUrl(u"https://example.org/get"_s));
    EXPECT_EQ(found.message, u"Thrumlet 0.2.0 is available. You have 0.1.0."_s);

    FeedServer same(okReply(R"({"version":"0.1.0","url":"https://example.org/get"})"));
    // The feed offers the same 0.1.0 that checkOnce gives as the current version, this time for a
    // check the user did not start.
    EXPECT_EQ(checkOnce(same.url(), false).outcome, UpdateCheck::Outcome::UpToDate);
}

TEST(Updater, FailuresBecomeAMessageWithoutHanging) {
    App app;
    FeedServer silent({});
    const UpdateCheck timedOut = checkOnce(silent.url());
    EXPECT_EQ(timedOut.outcome, UpdateCheck::Outcome::Failed);
    EXPECT_EQ(timedOut.message,
              u"Couldn't check for updates: the release server did not answer in time."_s);

    // The transfer itself succeeds with status 200; it is the body that cannot be parsed, hence a
    // different message from the timeout.
    FeedServer garbage(okReply("<html>"));
    EXPECT_EQ(checkOnce(garbage.url()).message,
              u"Couldn't check for updates: the release feed could not be read."_s);

    FeedServer missing("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(checkOnce(missing.url()).outcome, UpdateCheck::Outcome::Failed);

    // Nothing listens on this port once the server is gone.
    QUrl closed;
    {
        FeedServer gone({});
        closed = gone.url();
    }
    const UpdateCheck refused = checkOnce(closed);
    EXPECT_EQ(refused.outcome, UpdateCheck::Outcome::Failed);
    // Only the start is compared, leaving the wording of the network error open.
    EXPECT_TRUE(refused.message.startsWith(u"Couldn't check for updates: "_s));
}
