// SPDX-License-Identifier: MIT
#include "relay/device_key.h"
#include "scripted_backend.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace thrumlet::testing;
using namespace Qt::StringLiterals;

namespace {

// Runs the real program as a child process against a scripted backend and checks its output lines,
// its exit status and the requests it made. SetUp writes the backend's address to a temporary
// config folder, start launches the program with that folder and gathers its output in lines, and
// TearDown ends whatever still runs. Tests wait for a late line and then compare the whole list,
// so order and stray output count too. The topic has the code in capitals although some tests pass
// it in small letters.
const QString topic = u"realtime:thrumlet-ABC123"_s;

// The program run as a child process against the scripted backend, its output read line by
// line as it comes.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        QDir(config.path()).mkpath(u"thrumlet"_s);
        // The file is flushed and closed when conf goes out of scope at the end of SetUp, before a
        // test can start the program.
        QFile conf(config.filePath(u"thrumlet/backend.conf"_s));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("# scripted backend\nurl=" + backend.baseURL().toUtf8() + "\nkey=test-key\n");
    }

    void TearDown() override {
        // Listening does not end by itself, so the child is killed and waited for here, while the
        // backend and the members its output handler uses still exist.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    void start(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the program at the folder from SetUp, so the settings of whoever runs the tests
        // play no part.
        env.insert(u"XDG_CONFIG_HOME"_s, config.path());
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            pending_ += process.readAllStandardOutput();
            qsizetype end;
            // Output arrives in chunks that may stop anywhere, so only full lines are taken and
            // the rest stays in pending_. After "status: Con" nothing is added until "nected" and
            // its line break arrive. Decoding whole lines also keeps a multi-byte character such
            // as "…" from being split.
            while ((end = pending_.indexOf('\n')) >= 0) {
                lines.append(QString::fromUtf8(pending_.left(end)));
                pending_.remove(0, end + 1);
            }
        });
        process.start(QStringLiteral(THRUMLET_EXECUTABLE), args);
        // A failed assertion here returns from start only, not from the test that called it.
        ASSERT_TRUE(process.waitForStarted());
    }

    bool waitForLine(const QString& line, int ms = 5000) {
        return waitFor([&] { return lines.contains(line); }, ms);
    }

    // Exit status once the process has ended by itself.
    std::optional<int> exitStatus(int ms = 5000) {
        // A timeout and a crash both give no value, which cannot equal an expected exit code.
        if (!waitFor([&] { return process.state() == QProcess::NotRunning; }, ms) ||
            process.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return process.exitCode();
    }

    // Declared before process and therefore destroyed after it, as members go in reverse order.
    ScriptedBackend backend;
    QTemporaryDir config;
    QProcess process;
    QStringList lines;

private:
    QByteArray pending_;
};

} // namespace

TEST_F(CliTest, ListenPrintsStatusMailboxAndPresenceInOrder) {
    // The answer lists id 2 before id 1, yet the heartbeat with id 1 must be printed first, so
    // thumps are ordered by id. The one without from_name is shown as coming from Partner.
    backend.answers[u"take_thumps"_s] = {
        200,
        R"([{"id": 2, "pattern": "tap"}, {"id": 1, "pattern": "heartbeat", "from_name": "Dad"}])"};
    start({u"--listen"_s, u"abc123"_s});
    // Both thumps are out by now, so the presence sent next must come last in the output.
    ASSERT_TRUE(waitForLine(u"thump: tap from Partner"_s));
    backend.send(0, topic, u"presence_state"_s,
                 QJsonDocument::fromJson(R"({
        "cli-listener": {"metas": [{"phx_ref": "a", "name": "Terminal", "state": "active"}]},
        "phone": {"metas": [{"phx_ref": "b", "state": "away"}]}})")
                     .object());
    const QString presence =
        u"presence: [\"cli-listener\": [\"Terminal=active\"], \"phone\": [\"?=away\"]]"_s;
    ASSERT_TRUE(waitForLine(presence));
    EXPECT_EQ(lines, (QStringList{u"presence: [:]"_s, u"status: Connecting…"_s,
                                  u"status: Connected"_s, u"thump: heartbeat from Dad"_s,
                                  u"thump: tap from Partner"_s, presence}));

    const auto joins = backend.framesWithEvent(u"phx_join"_s);
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].value(u"topic"_s), topic);
    // The channel is joined under the derived public key, while the take_thumps request checked
    // below carries the plain device name.
    EXPECT_EQ(joins[0].value(u"payload"_s)[u"config"_s][u"presence"_s][u"key"_s].toString(),
              thrumlet::publicDeviceKey(u"cli-listener"_s));
    ASSERT_TRUE(waitFor([&] { return !backend.framesWithEvent(u"presence"_s).empty(); }));
    const QJsonObject meta =
        backend.framesWithEvent(u"presence"_s)[0].value(u"payload"_s)[u"payload"_s].toObject();
    // QJsonObject returns its keys sorted, so this list is alphabetical, and an extra field would
    // fail the test.
    EXPECT_EQ(meta.keys(), (QStringList{u"at"_s, u"name"_s, u"state"_s}));
    EXPECT_EQ(meta.value(u"name"_s), u"Terminal"_s);
    EXPECT_EQ(meta.value(u"state"_s), u"active"_s);
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"_s)
                    .match(meta.value(u"at"_s).toString())
                    .hasMatch())
        << meta.value(u"at"_s).toString().toStdString();
    EXPECT_EQ(backend.requestsTo(u"take_thumps"_s).at(0).json().value(u"p_me"_s),
              u"cli-listener"_s);
}

TEST_F(CliTest, ListenWithoutCodeIsNotPairedAndWaits) {
    start({u"--listen"_s, u""_s});
    ASSERT_TRUE(waitForLine(u"status: Not paired"_s));
    // Something that must not happen cannot be waited for, so the test allows a short time for a
    // stray line or connection to appear.
    spin(300);
    EXPECT_EQ(lines, (QStringList{u"presence: [:]"_s, u"status: Not paired"_s}));
    EXPECT_EQ(process.state(), QProcess::Running);
    EXPECT_EQ(backend.connections(), 0);
}

TEST_F(CliTest, SendSucceedsAndExitsZeroASecondLater) {
    start({u"--send"_s, u"abc123"_s, u"tap"_s});
    ASSERT_TRUE(waitForLine(u"sent tap"_s));
    QElapsedTimer sinceResult;
    sinceResult.start();
    EXPECT_EQ(exitStatus(), 0);
    // The timer starts when the test sees the line, a little after it was printed, so the limit is
    // set below the full second.
    EXPECT_GE(sinceResult.elapsed(), 800);
    EXPECT_EQ(lines, (QStringList{u"presence: [:]"_s, u"status: Connecting…"_s,
                                  u"status: Connected"_s, u"sent tap"_s}));

    const auto sends = backend.requestsTo(u"send_thump"_s);
    ASSERT_EQ(sends.size(), 1u);
    QJsonObject sent = sends[0].json();
    // Taking p_id out after checking that it is filled leaves an object whose remaining fields can
    // all be compared at once.
    EXPECT_FALSE(sent.take(u"p_id"_s).toString().isEmpty());
    EXPECT_EQ(sent, QJsonDocument::fromJson(R"({"p_code": "ABC123",
        "p_sender": "cli-sender", "p_from": "Terminal", "p_pattern": "tap"})")
                        .object());
    EXPECT_EQ(backend.framesWithEvent(u"broadcast"_s).size(), 1u);
}

TEST_F(CliTest, SendFailurePrintsTheServersAnswerAndExitsOne) {
    // A line break and a terminal escape in the answer must not leave the one output line.
    backend.answers[u"send_thump"_s] = {401, "{\"message\":\"Invalid\nAPI key\x1b[2J\"}"};
    start({u"--send"_s, u"ABC123"_s, u"r:009"_s});
    ASSERT_TRUE(waitForLine(u"send failed"_s));
    QElapsedTimer sinceResult;
    sinceResult.start();
    EXPECT_EQ(exitStatus(), 1);
    EXPECT_GE(sinceResult.elapsed(), 800);
    // The line break and the escape character have each become a space, while the harmless rest of
    // the sequence, "[2J", stays as text.
    EXPECT_EQ(lines,
              (QStringList{u"presence: [:]"_s, u"status: Connecting…"_s, u"status: Connected"_s,
                           u"rpc send_thump failed: {\"message\":\"Invalid API key [2J\"}"_s,
                           u"send failed"_s}));
    // The broadcast goes out only once the server has accepted the thump, so a refused one leaves
    // none.
    EXPECT_TRUE(backend.framesWithEvent(u"broadcast"_s).empty());
}

TEST_F(CliTest, SelfTestPrintsOneLineAndSucceeds) {
    // In the second run --snapshot has no path, so it must fall back to the self test.
    for (const QStringList& args :
         {QStringList{u"--selftest"_s}, QStringList{u"--selftest"_s, u"--snapshot"_s}}) {
        lines.clear();
        start(args);
        EXPECT_EQ(exitStatus(), 0);
        EXPECT_EQ(lines, QStringList{u"selftest ok"_s});
        // Each start connects another output handler to the same process object, so this one is
        // dropped before the next run.
        process.disconnect();
    }
}
