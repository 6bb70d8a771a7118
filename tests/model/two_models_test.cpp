// SPDX-License-Identifier: MIT
#include "fake_services.h"
#include "local_server.h"
#include "model/model.h"
#include "older_backend.h"
#include "relay/relay.h"
#include "scripted_backend.h"

#include <QRegularExpression>
#include <QSettings>
#include <QUrl>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;

namespace {

// Two computers paired on one code through a real server on loopback.
class TwoModelsTest : public ::testing::Test {
protected:
    // Every test gets a server with its own data directory, so no heartbeat, receipt or presence
    // carries over between tests.
    LocalServer server;
    Device alice;
    Device bob;
    std::unique_ptr<Model> a;
    std::unique_ptr<Model> b;
    QString code;
    // The first pattern is sent throughout. Its emoji builds the expected texts and its id the
    // expected thumps.
    const Pattern& heartbeat = Pattern::all().front();

    // A failed ASSERT here keeps the test body from running, so each test may rely on a and b
    // being set, on code being known and on both sides being present.
    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.output.toStdString();
        alice.machineName = u"Alice's laptop"_s;
        bob.machineName = u"Bob's desktop"_s;
        // Both devices need the same settings before start(), since a code only brings together
        // models that meet on one server.
        alice.backend = bob.backend = server.settings();
        a = alice.start();
        a->createCode();
        ASSERT_EQ(a->people().size(), 1u);
        code = a->people().front().code;
        b = bob.start();
        // Bob types the code in lower case while the checks below look him up under Alice's
        // spelling, so adding must bring it to the same form.
        b->add(code.toLower());
        ASSERT_TRUE(waitFor([&] { return bothSeeEachOther(); }, 10000));
    }
    // The models go first, while the server still runs, so they can leave their channels. The
    // short spin gives events left behind by them time to be handled.
    void TearDown() override {
        a.reset();
        b.reset();
        spin(20);
    }

    // b may be null, as after b.reset(), and then the answer is false. a must exist.
    bool bothSeeEachOther() const { return a->partnerMeta(code) && b && b->partnerMeta(code); }
    // A QRegularExpression matches anywhere in a text unless anchored, so the anchors make extra
    // words before or after count as a failure. The text is used as a pattern, so names put into
    // it must hold no special characters.
    static QRegularExpression exactly(const QString& pattern) {
        return QRegularExpression(u"^"_s + pattern + u"$"_s);
    }
    // Callers reset b beforehand, so the old model has left before the new one starts. Being
    // connected does not yet mean that the saved heartbeats were read, so callers wait for those
    // themselves.
    void restartBob() {
        b = bob.start();
        ASSERT_TRUE(waitFor([&] { return b->status().value(code).isConnected(); }, 10000));
    }
};

} // namespace

TEST_F(TwoModelsTest, PairedComputersNameEachOtherAndFeelHeartbeats) {
    EXPECT_EQ(b->people().front().name, u"Alice's laptop"_s);
    EXPECT_EQ(a->people().front().name, u"Bob's desktop"_s);
    QSettings bobStore(bob.preferencesFile(), QSettings::IniFormat);
    // The stored list is compared byte by byte, so key order and spacing count, and so would an
    // additional key such as one for a backend.
    EXPECT_EQ(bobStore.value(u"people"_s).toByteArray(),
              (R"([{"code":")" + code + R"(","mine":false,"name":"Alice's laptop"}])").toUtf8());
    EXPECT_EQ(a->connectionSummary(), u"Connected"_s);

    a->send(heartbeat, code);
    // send() sets this text before it returns. It is checked before any wait, as the server's
    // answer soon replaces it with "Sent".
    EXPECT_EQ(a->last(), u"Sending "_s + heartbeat.emoji + u" to Bob's desktop\u2026"_s);
    ASSERT_TRUE(waitFor([&] { return a->last().startsWith(u"Sent"_s); }, 5000))
        << a->last().toStdString();
    EXPECT_TRUE(exactly(u"Sent "_s + heartbeat.emoji + u" to Bob's desktop at \\S.*"_s)
                    .match(a->last())
                    .hasMatch())
        << a->last().toStdString();

    ASSERT_TRUE(waitFor([&] { return b->glow(); }, 5000));
    EXPECT_TRUE(
        exactly(heartbeat.emoji + u" from Alice's laptop at \\S.*"_s).match(b->last()).hasMatch())
        << b->last().toStdString();
    ASSERT_EQ(b->pending().size(), 1u);
    EXPECT_EQ(b->pending().front(), heartbeat);

    // Quick sends from Alice's keys: the T key and the digit 1 both reach Bob.
    alice.hotKey(1);
    // The flash shows within the key press itself and does not wait for the server.
    EXPECT_TRUE(a->flash());
    ASSERT_TRUE(waitFor([&] { return b->pending().size() == 2; }, 5000));
    alice.hotKey(2);
    ASSERT_TRUE(waitFor([&] { return b->pending().size() == 3; }, 5000));

    // Removing the person clears Bob's own list, status and presence at once. Alice learns of it
    // through the server, hence the wait on her side only.
    b->remove(code);
    EXPECT_TRUE(b->people().empty());
    EXPECT_FALSE(b->status().contains(code));
    EXPECT_FALSE(b->presence().contains(code));
    EXPECT_TRUE(waitFor([&] { return !a->partnerMeta(code); }, 5000)) << "Bob has left the channel";
}

TEST_F(TwoModelsTest, APartnerAwayIsAskedAboutPushAndGetsSavedThumpsOnReturn) {
    b.reset();
    // The wait is for the key, because value() also gives false for a code that was never asked
    // about. Only after it does the false below mean an answer.
    ASSERT_TRUE(waitFor([&] { return a->pushable().contains(code); }, 5000))
        << "the push question once the partner has left";
    EXPECT_FALSE(a->pushable().value(code));

    for (int i = 0; i < 5; ++i) {
        a->send(heartbeat, code);
        ASSERT_TRUE(waitFor([&] { return a->last().startsWith(u"Saved"_s); }, 5000))
            << a->last().toStdString();
        EXPECT_EQ(a->last(), u"Saved "_s + heartbeat.emoji +
                                 u". Bob's desktop gets it when they're back online."_s);
        // Clearing the text keeps the next round from taking this round's "Saved" for its own.
        a->setLast(QString());
    }
    restartBob();
    ASSERT_TRUE(waitFor([&] { return b->glow(); }, 5000));
    // The text counts all five saved heartbeats, while only three are kept waiting to be felt.
    EXPECT_EQ(b->last(), u"5 heartbeats from Alice's laptop while you were away"_s);
    EXPECT_EQ(b->pending().size(), 3u);

    b.reset();
    ASSERT_TRUE(waitFor([&] { return !a->partnerMeta(code); }, 5000));
    // These twelve are sent without waiting in between, so the last text alone cannot tell how
    // many were stored. Each change to a "Saved" text is counted instead, and Bob returns only
    // once all twelve are in the mailbox.
    int stored = 0;
    QObject::connect(a.get(), &Model::lastChanged, a.get(), [&] {
        if (a->last().startsWith(u"Saved"_s))
            ++stored;
    });
    for (int i = 0; i < 12; ++i)
        a->send(heartbeat, code);
    ASSERT_TRUE(waitFor([&] { return stored == 12; }, 10000));
    restartBob();
    EXPECT_TRUE(b->glow()) << "the three not felt before wait again";
    // The leftover heartbeats already make the new model glow, so glow() cannot show that the
    // mailbox was read. The text starts empty and is what to wait for.
    ASSERT_TRUE(waitFor([&] { return !b->last().isEmpty(); }, 5000));
    EXPECT_EQ(b->last(), u"10 heartbeats from Alice's laptop while you were away"_s)
        << "twelve in a minute are cut to ten";
}

// The server's doorbell names each stored row: the receiving app hands it on at once and its
// read recognises it, while a device that only reads (as older apps and the command line do)
// gets each one from its read. Either way each heartbeat arrives once.
TEST_F(TwoModelsTest, EachHeartbeatReachesANamingAndAReadingDeviceOnce) {
    // This relay only observes, so it stands beside Bob on the same code without being a full
    // model. networkRelays gives a factory, which is then called with the device name and
    // settings.
    const std::shared_ptr<Relay> older =
        networkRelays({}, MailboxReading::observing)(u"older-device"_s, server.settings());
    std::vector<Thump> olderGot;
    older->onThumps = [&](const std::vector<Thump>& thumps) {
        olderGot.insert(olderGot.end(), thumps.begin(), thumps.end());
    };
    older->connect(code);
    ASSERT_TRUE(waitFor([&] { return older->joined(); }, 10000));
    // Each heartbeat must reach both devices before the next is sent, so a lost one is reported
    // with its number.
    for (std::size_t sent = 1; sent <= 3; ++sent) {
        a->send(heartbeat, code);
        ASSERT_TRUE(
            waitFor([&] { return b->pending().size() >= sent && olderGot.size() >= sent; }, 5000))
            << sent;
    }
    // The waits above accept more than was sent, so a late repeat needs time to arrive before the
    // exact comparison.
    spin(500);
    EXPECT_EQ(b->pending().size(), 3u);
    EXPECT_EQ(olderGot, std::vector<Thump>(3, Thump{heartbeat.id, u"Alice's laptop"_s}));
    // The callback holds a reference to olderGot, which is destroyed before the relay, so the
    // channel is left first.
    older->connect(QString());
}

// One computer paired on two servers at once: each person's relay meets on its own server.
TEST(TwoBackendsTest, APersonOnAnotherServerWorksBesideThoseOnTheDefault) {
    LocalServer first;
    LocalServer second;
    ASSERT_TRUE(first.running()) << first.output.toStdString();
    ASSERT_TRUE(second.running()) << second.output.toStdString();
    Device alice;
    Device bob;
    Device carol;
    alice.machineName = u"Alice's laptop"_s;
    carol.machineName = u"Carol's laptop"_s;
    alice.backend = first.settings();
    bob.backend = carol.backend = second.settings();
    const auto a = alice.start();
    a->createCode();
    const auto c = carol.start();
    c->createCode();
    const QString aliceCode = a->people().front().code;
    const QString carolCode = c->people().front().code;

    // Bob met Carol on his default server, and Alice on hers.
    const PersonBackend alicesServer{first.settings().supabaseURL, first.settings().supabaseKey};
    // Bob's list is written before he starts, as if from an earlier run. Carol has no backend and
    // so falls to his default server, while Alice carries hers. Both names are empty and have to
    // be learned from presence.
    Preferences(bob.preferencesFile())
        .setPeople({{carolCode, {}, false}, {aliceCode, {}, false, alicesServer}});
    auto b = bob.start();
    ASSERT_TRUE(waitFor(
        [&] {
            return a->partnerMeta(aliceCode) && b->partnerMeta(aliceCode) &&
                   c->partnerMeta(carolCode) && b->partnerMeta(carolCode);
        },
        10000));
    // The summary covers both people, so it reads "Connected" only when the relays on both servers
    // are.
    EXPECT_EQ(b->connectionSummary(), u"Connected"_s);

    // Each person is reached separately, which shows that a heartbeat goes out through the relay
    // of the code it is meant for.
    b->send(Pattern::all().front(), aliceCode);
    ASSERT_TRUE(waitFor([&] { return a->glow(); }, 5000));
    b->send(Pattern::all().front(), carolCode);
    ASSERT_TRUE(waitFor([&] { return c->glow(); }, 5000));

    // Learning the names rewrote the list; each person kept where it meets.
    const std::vector<Person> stored = Preferences(bob.preferencesFile()).people();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, u"Carol's laptop"_s);
    EXPECT_FALSE(stored[0].backend);
    EXPECT_EQ(stored[1].name, u"Alice's laptop"_s);
    EXPECT_EQ(stored[1].backend, alicesServer);
    b.reset();
    spin(20);
}

TEST_F(TwoModelsTest, TheSenderLearnsWhenItsHeartbeatWasFelt) {
    a->send(heartbeat, code);
    ASSERT_TRUE(waitFor([&] { return a->newestSent(code).has_value(); }, 5000));
    EXPECT_FALSE(a->newestSent(code)->feltAt);
    ASSERT_TRUE(waitFor([&] { return b->pending().size() == 1; }, 5000));
    // A receipt sent too early would need a moment to reach Alice, so the check waits before it
    // says there is none.
    spin(100);
    EXPECT_FALSE(a->newestSent(code)->feltAt) << "not felt while it only waits on Bob's side";

    // Two seconds of slack on either side of the felt time allow for coarse timestamps and clocks
    // that differ slightly.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    // Resting on Bob's side is what lets the waiting heartbeat be felt. pending() empties first
    // and the receipt follows through the server.
    bob.rest(1);
    ASSERT_TRUE(waitFor([&] { return b->pending().empty(); }, 5000));
    ASSERT_TRUE(waitFor([&] { return a->newestSent(code)->feltAt.has_value(); }, 5000));
    EXPECT_TRUE(a->newestSent(code)->delivered);
    EXPECT_GE(*a->newestSent(code)->feltAt, before);
    EXPECT_LE(*a->newestSent(code)->feltAt, QDateTime::currentDateTimeUtc().addSecs(2));
}

TEST_F(TwoModelsTest, ASenderOfflineMeanwhileFindsTheReceiptWhenBack) {
    a->send(heartbeat, code);
    ASSERT_TRUE(waitFor([&] { return b->pending().size() == 1; }, 5000));
    a.reset();
    // Bob must see Alice gone before he feels the heartbeat, otherwise the receipt could still
    // reach her live and the mailbox would go untested.
    ASSERT_TRUE(waitFor([&] { return !b->partnerMeta(code); }, 5000));
    bob.rest(1);
    ASSERT_TRUE(waitFor([&] { return b->pending().empty(); }, 5000));
    spin(200); // the receipt reaches the mailbox with nobody on the channel to hear of it

    // A fresh model knows of the receipt only from what it asks when joining. newestSent is empty
    // until then, so it is tested before feltAt is read.
    a = alice.start();
    ASSERT_TRUE(waitFor(
        [&] { return a->newestSent(code) && a->newestSent(code)->feltAt.has_value(); }, 10000));
}

TEST_F(TwoModelsTest, NoReceiptLeavesWhenThePersonTurnedThemOff) {
    EXPECT_TRUE(b->sendsReceipts());
    b->setSendsReceipts(false);
    // The setting is changed on one model and read from the next, so it has to come from storage.
    b = bob.start();
    EXPECT_FALSE(b->sendsReceipts()) << "kept in the preferences";
    ASSERT_TRUE(waitFor([&] { return bothSeeEachOther(); }, 10000));

    a->send(heartbeat, code);
    ASSERT_TRUE(waitFor([&] { return b->pending().size() == 1; }, 5000));
    bob.rest(1);
    ASSERT_TRUE(waitFor([&] { return b->pending().empty(); }, 5000));
    // Alice asks again on her next join and learns only that it was delivered.
    spin(300);
    a = alice.start();
    // A receipt that never comes cannot be waited for. The delivered mark shows that the answer
    // has arrived, and only then does an empty feltAt mean that nothing was sent.
    ASSERT_TRUE(
        waitFor([&] { return a->newestSent(code) && a->newestSent(code)->delivered; }, 10000));
    EXPECT_FALSE(a->newestSent(code)->feltAt);
}

// A server from before receipts: heartbeats go on as ever, the card tells nothing of them,
// and each device asks once and then leaves the missing calls alone, without a word.
TEST(OlderBackendTest, ReceiptsFallBackQuietlyOnAServerWithoutThem) {
    LocalServer server;
    ASSERT_TRUE(server.running()) << server.output.toStdString();
    const BackendSettings direct = server.settings();
    // The models talk to the port of this backend, which is given the real server's port and the
    // two calls it refuses. It counts the refusals by name for the checks at the end.
    OlderBackend older(static_cast<quint16>(QUrl(direct.supabaseURL).port()),
                       {u"felt_thumps"_s, u"thump_receipts"_s});
    Device alice;
    Device bob;
    alice.backend = bob.backend =
        BackendSettings{u"http://127.0.0.1:%1"_s.arg(older.port()), direct.supabaseKey};
    const auto a = alice.start();
    a->createCode();
    const QString code = a->people().front().code;
    const auto b = bob.start();
    b->add(code);
    ASSERT_TRUE(waitFor([&] { return a->partnerMeta(code) && b->partnerMeta(code); }, 10000));

    a->send(Pattern::all().front(), code);
    ASSERT_TRUE(waitFor([&] { return b->pending().size() == 1; }, 5000));
    ASSERT_TRUE(waitFor([&] { return a->last().startsWith(u"Sent"_s); }, 5000))
        << a->last().toStdString();
    bob.rest(1);
    ASSERT_TRUE(waitFor([&] { return b->pending().empty(); }, 5000));
    spin(1500); // past the moment the heartbeat counts as felt
    // A second heartbeat gives both devices another occasion to make the missing calls, so asking
    // more than once would show in the counts.
    a->send(Pattern::all().front(), code);
    ASSERT_TRUE(waitFor([&] { return *bob.taps > 0 && b->pending().empty(); }, 5000));
    spin(300);

    EXPECT_FALSE(a->newestSent(code)) << "no receipt line on the card";
    EXPECT_TRUE(a->last().startsWith(u"Sent"_s)) << a->last().toStdString();
    EXPECT_EQ(a->connectionSummary(), u"Connected"_s);
    EXPECT_EQ(b->connectionSummary(), u"Connected"_s);
    EXPECT_EQ(older.refused(u"thump_receipts"_s), 2) << "once from each device";
    EXPECT_EQ(older.refused(u"felt_thumps"_s), 0) << "known missing before anything was felt";
}
