// SPDX-License-Identifier: MIT
#include "fake_services.h"
#include "model/activity_texts.h"
#include "model/model.h"
#include "relay/device_key.h"
#include "scripted_backend.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;

namespace {

class ModelTest : public ::testing::Test {
protected:
    ScriptedBackend backend;
    Device device;
    std::unique_ptr<Model> model;

    void SetUp() override { device.backend = backend.settings(); }
    // Closed sockets are deleted from the event loop; let it run once more.
    void TearDown() override {
        model.reset();
        spin(20);
    }
    QSettings stored() const { return QSettings(device.preferencesFile(), QSettings::IniFormat); }
    void storePeople(const QByteArray& json) { stored().setValue(u"people"_s, json); }

    // The last presence meta a client announced on the channel.
    QJsonObject lastTrackedMeta() const {
        const std::vector<QJsonObject> tracks = backend.framesWithEvent(u"presence"_s);
        return tracks.empty() ? QJsonObject()
                              : tracks.back()[u"payload"_s][u"payload"_s].toObject();
    }
    // Presence as the server would report it: key -> one meta.
    void reportPresence(int socket, const QString& code,
                        const std::vector<std::pair<QString, QJsonObject>>& metas) {
        QJsonObject state;
        int ref = 0;
        for (const auto& [key, meta] : metas) {
            QJsonObject withRef = meta;
            withRef.insert(u"phx_ref"_s, u"ref%1"_s.arg(++ref));
            state.insert(key, QJsonObject{{u"metas"_s, QJsonArray{withRef}}});
        }
        backend.send(socket, u"realtime:thrumlet-"_s + code, u"presence_state"_s, state);
    }
    static bool connected(const Model& model, const QString& code) {
        return model.status().value(code) == u"Connected"_s;
    }
};

const QJsonObject partnerMeta{{u"name"_s, u"Mom's laptop"_s},
                              {u"state"_s, u"active"_s},
                              {u"at"_s, u"2026-03-14T15:00:00Z"_s}};

} // namespace

TEST_F(ModelTest, FirstStartFromAnEmptyStore) {
    model = device.start();
    EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"_s)
                    .match(stored().value(u"deviceID"_s).toString())
                    .hasMatch());
    EXPECT_EQ(model->myID(), stored().value(u"deviceID"_s).toString());
    EXPECT_TRUE(model->people().empty());
    EXPECT_FALSE(model->hotkeyCode());
    EXPECT_EQ(model->connectionSummary(), u"No one added yet"_s);
    EXPECT_EQ(model->myName(), u"Test Laptop"_s);
    EXPECT_EQ(device.loginItem->registers, 1);
    EXPECT_TRUE(stored().value(u"loginItemOffered"_s).toBool());
    EXPECT_TRUE(model->openAtLogin());
    EXPECT_EQ(device.hotKeys->size(), 10u);
    spin(50);
    EXPECT_EQ(backend.connections(), 0);

    // The same store again: same identity, no second offer even after the user said no.
    const QString id = model->myID();
    model->setOpenAtLogin(false);
    model.reset();
    model = device.start();
    EXPECT_EQ(model->myID(), id);
    EXPECT_EQ(device.loginItem->registers, 1);
    EXPECT_FALSE(model->openAtLogin());
}

TEST_F(ModelTest, OlderSingleCodeStoreAndUnreadablePeople) {
    for (const QByteArray& people : {QByteArray(), QByteArray("[{\"code\":")}) {
        Device fresh;
        fresh.backend = backend.settings();
        QSettings seed(fresh.preferencesFile(), QSettings::IniFormat);
        seed.setValue(u"code"_s, u"K7PQ2M"_s);
        if (!people.isEmpty())
            seed.setValue(u"people"_s, people);
        seed.sync();
        model = fresh.start();
        EXPECT_EQ(model->people(), (std::vector<Person>{{u"K7PQ2M"_s, {}, {}}}));
        EXPECT_EQ(model->hotkeyCode(), u"K7PQ2M"_s);
        EXPECT_TRUE(waitFor([&] { return connected(*model, u"K7PQ2M"_s); }));
        QSettings after(fresh.preferencesFile(), QSettings::IniFormat);
        EXPECT_EQ(after.value(u"people"_s).toByteArray(), people) << "nothing written back";
        EXPECT_FALSE(after.contains(u"hotkeyCode"_s));
        EXPECT_EQ(model->connectionSummary(), u"Connected"_s);
    }
}

TEST_F(ModelTest, AStoredTargetThatIsNotPairedIsKept) {
    storePeople(R"([{"code":"K7PQ2M","name":"Mom"}])");
    stored().setValue(u"hotkeyCode"_s, u"GONE42"_s);
    model = device.start();
    EXPECT_EQ(model->hotkeyCode(), u"GONE42"_s);
    EXPECT_EQ(model->displayName(u"K7PQ2M"_s), u"Mom"_s);
    EXPECT_EQ(model->displayName(u"GONE42"_s), u"Code GONE42"_s);
}

TEST_F(ModelTest, AnnouncesItsMetaOnJoinAndOnlyStateChangesAfterwards) {
    device.timings.presence = std::chrono::milliseconds(20);
    *device.idle = 119.9;
    storePeople(R"([{"code":"K7PQ2M"}])");
    model = device.start();
    EXPECT_EQ(model->myMeta().keys(), (QStringList{u"at"_s, u"name"_s, u"state"_s}));
    EXPECT_EQ(model->myMeta().value(u"at"_s).size(), 20);
    EXPECT_TRUE(model->myMeta().value(u"at"_s).endsWith(u'Z'));
    ASSERT_TRUE(waitFor([&] { return backend.framesWithEvent(u"presence"_s).size() == 1; }));
    EXPECT_EQ(lastTrackedMeta()[u"state"_s], u"active"_s);
    EXPECT_EQ(lastTrackedMeta()[u"name"_s], u"Test Laptop"_s);

    spin(80);
    EXPECT_EQ(backend.framesWithEvent(u"presence"_s).size(), 1u) << "same state, nothing sent";
    *device.idle = 120;
    ASSERT_TRUE(waitFor([&] { return backend.framesWithEvent(u"presence"_s).size() == 2; }));
    EXPECT_EQ(lastTrackedMeta()[u"state"_s], u"away"_s);
    *device.idle = std::nullopt;
    ASSERT_TRUE(waitFor([&] { return backend.framesWithEvent(u"presence"_s).size() == 3; }));
    EXPECT_EQ(lastTrackedMeta()[u"state"_s], u"active"_s) << "unknown idle time counts as active";
}

TEST_F(ModelTest, PresenceNamesThePartnerAndAsksAboutPushOnlyWhenAlone) {
    storePeople(R"([{"code":"K7PQ2M"}])");
    model = device.start();
    ASSERT_TRUE(waitFor([&] { return connected(*model, u"K7PQ2M"_s); }));
    EXPECT_TRUE(backend.requestsTo(u"has_push"_s).empty()) << "connecting asks nothing";

    // The channel sees this device's public key, never its id.
    const QString myKey = publicDeviceKey(model->myID());
    const QJsonObject join = backend.framesWithEvent(u"phx_join"_s).front();
    EXPECT_EQ(join[u"payload"_s][u"config"_s][u"presence"_s][u"key"_s], myKey);
    for (const ReceivedFrame& frame : backend.frames)
        EXPECT_FALSE(QJsonDocument(frame.message).toJson().contains(model->myID().toUtf8()));

    backend.answers[u"has_push"_s] = {200, "true"};
    reportPresence(0, u"K7PQ2M"_s, {{myKey, QJsonObject{{u"name"_s, u"me"_s}}}});
    ASSERT_TRUE(waitFor([&] { return model->pushable().value(u"K7PQ2M"_s); }));
    EXPECT_EQ(backend.requestsTo(u"has_push"_s).size(), 1u);
    EXPECT_FALSE(model->partnerMeta(u"K7PQ2M"_s));

    QSignalSpy peopleChanges(model.get(), &Model::peopleChanged);
    // "OTHER" stands for an older peer, whose key is still its plain id.
    reportPresence(0, u"K7PQ2M"_s, {{myKey, {}}, {u"OTHER"_s, partnerMeta}});
    ASSERT_TRUE(waitFor([&] { return model->people().front().name.has_value(); }));
    EXPECT_EQ(model->people().front().name, u"Mom's laptop"_s);
    EXPECT_EQ(stored().value(u"people"_s).toByteArray(),
              R"([{"code":"K7PQ2M","name":"Mom's laptop"}])");
    EXPECT_EQ(model->partnerMeta(u"K7PQ2M"_s)->value(u"state"_s), u"active"_s);
    EXPECT_EQ(peopleChanges.size(), 1);

    // The same name again writes nothing; a name stays when the partner leaves.
    reportPresence(0, u"K7PQ2M"_s, {{u"OTHER"_s, partnerMeta}});
    reportPresence(0, u"K7PQ2M"_s, {});
    ASSERT_TRUE(waitFor([&] { return backend.requestsTo(u"has_push"_s).size() == 2; }));
    EXPECT_EQ(peopleChanges.size(), 1);
    EXPECT_EQ(model->displayName(u"K7PQ2M"_s), u"Mom's laptop"_s);
}

TEST_F(ModelTest, SendingShowsTheOutcomeAndMakesTheCodeTheTarget) {
    storePeople(R"([{"code":"K7PQ2M"},{"code":"X3RT9A","name":"Dad"}])");
    model = device.start();
    ASSERT_TRUE(
        waitFor([&] { return connected(*model, u"K7PQ2M"_s) && connected(*model, u"X3RT9A"_s); }));
    const Pattern& first = Pattern::all().front();

    model->send(first.id, u"X3RT9A"_s);
    EXPECT_EQ(model->last(), u"Sending "_s + first.emoji + u" to Dad\u2026"_s);
    EXPECT_EQ(model->hotkeyCode(), u"X3RT9A"_s);
    EXPECT_EQ(stored().value(u"hotkeyCode"_s).toString(), u"X3RT9A"_s);
    ASSERT_TRUE(waitFor([&] { return model->last().startsWith(u"Saved"_s); }));
    EXPECT_EQ(model->last(),
              u"Saved "_s + first.emoji + u". Dad gets it when they're back online."_s);
    const QJsonObject sent = backend.requestsTo(u"send_thump"_s).back().json();
    EXPECT_EQ(sent[u"p_from"_s], u"Test Laptop"_s);
    EXPECT_EQ(sent[u"p_pattern"_s], first.id);
    EXPECT_EQ(sent[u"p_sender"_s], model->myID());

    reportPresence(0, u"K7PQ2M"_s,
                   {{u"OTHER"_s, QJsonObject{{u"at"_s, u"2026-01-01T00:00:00Z"_s}}}});
    ASSERT_TRUE(waitFor([&] { return model->partnerMeta(u"K7PQ2M"_s).has_value(); }));
    model->send(first, u"K7PQ2M"_s);
    ASSERT_TRUE(waitFor([&] { return model->last().startsWith(u"Sent"_s); }));
    EXPECT_TRUE(QRegularExpression(u"^Sent \\S+ to Code K7PQ2M at \\S.*$"_s)
                    .match(model->last())
                    .hasMatch())
        << model->last().toStdString();

    backend.answers[u"send_thump"_s] = {500, R"({"message":"down"})"};
    model->send(first, u"K7PQ2M"_s);
    ASSERT_TRUE(waitFor([&] { return model->last() == u"Couldn't send. Check your internet."_s; }));

    // No relay for the code: nothing at all.
    QSignalSpy lastChanges(model.get(), &Model::lastChanged);
    model->send(first, u"NOPE99"_s);
    model->send(u"no-such-pattern"_s, u"K7PQ2M"_s);
    EXPECT_EQ(lastChanges.size(), 0);
    EXPECT_EQ(model->hotkeyCode(), u"K7PQ2M"_s);
}

TEST_F(ModelTest, QuickSendByHotKeyFlashesOnceAndPicksItsPerson) {
    device.timings.flash = std::chrono::milliseconds(300);
    model = device.start();
    QSignalSpy lastChanges(model.get(), &Model::lastChanged);
    device.hotKey(1);
    EXPECT_FALSE(model->flash()) << "nobody to send to";
    EXPECT_EQ(lastChanges.size(), 0);

    model->add(u"k7pq2m"_s);
    model->add(u"x3rt9a"_s);
    model->setHotkeyCode(std::nullopt);
    ASSERT_TRUE(
        waitFor([&] { return connected(*model, u"K7PQ2M"_s) && connected(*model, u"X3RT9A"_s); }));

    QElapsedTimer clock;
    clock.start();
    qint64 firstReset = -1;
    QObject::connect(model.get(), &Model::flashChanged, model.get(), [&] {
        if (!model->flash() && firstReset < 0)
            firstReset = clock.elapsed();
    });
    device.hotKey(1); // T with no target: the first person
    EXPECT_EQ(model->hotkeyCode(), u"K7PQ2M"_s);
    EXPECT_TRUE(model->flash());
    EXPECT_TRUE(model->last().startsWith(u"Sending "_s + Pattern::all().front().emoji));
    spin(150);
    const qint64 secondPress = clock.elapsed();
    device.hotKey(3); // digit 2: the second person, now also the T key's target
    EXPECT_EQ(model->hotkeyCode(), u"X3RT9A"_s);
    ASSERT_TRUE(waitFor([&] { return firstReset >= 0; }));
    EXPECT_LT(firstReset, secondPress + 300) << "the first press's reset ends the flash";
    device.hotKey(4); // digit 3: nobody there
    EXPECT_FALSE(model->flash());
    EXPECT_EQ(model->hotkeyCode(), u"X3RT9A"_s);

    device.hotKey(1);
    EXPECT_TRUE(model->last().endsWith(u" to Code X3RT9A\u2026"_s));
    ASSERT_TRUE(waitFor([&] { return backend.requestsTo(u"send_thump"_s).size() == 3; }));

    // The command-line shortcuts do what the keys do: 0 is T, n the n-th person.
    model->quickSendShortcut(1);
    EXPECT_EQ(model->hotkeyCode(), u"K7PQ2M"_s);
    model->quickSendShortcut(0);
    model->quickSendShortcut(3);
    model->quickSendShortcut(10);
    model->quickSendShortcut(-1);
    EXPECT_EQ(model->hotkeyCode(), u"K7PQ2M"_s);
    ASSERT_TRUE(waitFor([&] { return backend.requestsTo(u"send_thump"_s).size() == 5; }));
}

TEST_F(ModelTest, ShortcutsAreTheKeysTheDesktopHolds) {
    device.refusedHotKeys = {1, 4};
    model = device.start();
    EXPECT_EQ(model->shortcuts(), (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9}));
    EXPECT_FALSE(model->property("quickSendKeyHeld").toBool()) << "Ctrl+Alt+T is held elsewhere";

    Device bare;
    bare.machineName = std::nullopt;
    bare.refusedHotKeys = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::unique_ptr<Model> other = bare.start();
    EXPECT_TRUE(other->shortcuts().empty());
    EXPECT_FALSE(other->quickSendKeyHeld());
    EXPECT_EQ(other->myName(), u"Computer"_s) << "the name partners see without a host name";
}

TEST_F(ModelTest, ReceivedBatchesGlowQueueAndAreLimited) {
    const auto batch = [](int count, const QString& pattern = u"heartbeat"_s) {
        QJsonArray rows;
        for (int i = 1; i <= count; ++i)
            rows.append(
                QJsonObject{{u"id"_s, i}, {u"pattern"_s, pattern}, {u"from_name"_s, u"Dad"_s}});
        return QJsonDocument(rows).toJson(QJsonDocument::Compact);
    };
    const std::optional<Pattern> heartbeat = Pattern::find(u"heartbeat"_s);
    ASSERT_TRUE(heartbeat);

    backend.answers[u"take_thumps"_s] = {200, batch(1)};
    storePeople(R"([{"code":"K7PQ2M"}])");
    model = device.start();
    ASSERT_TRUE(waitFor([&] { return model->glow(); }));
    EXPECT_TRUE(QRegularExpression(u"^\\S+ from Dad at \\S.*$"_s).match(model->last()).hasMatch())
        << model->last().toStdString();
    EXPECT_TRUE(model->last().startsWith(heartbeat->emoji + u" from Dad at "_s));
    EXPECT_EQ(model->pending().size(), 1u);

    const auto ring = [&] {
        backend.send(0, u"realtime:thrumlet-K7PQ2M"_s, u"broadcast"_s,
                     QJsonObject{{u"event"_s, u"thump"_s}, {u"payload"_s, QJsonObject{}}});
    };
    QJsonArray five;
    const QStringList ids{u"heartbeat"_s, u"heartbeat"_s, u"tap"_s, u"double"_s, u"tap"_s};
    for (qsizetype i = 0; i < ids.size(); ++i)
        five.append(
            QJsonObject{{u"id"_s, i + 1}, {u"pattern"_s, ids[i]}, {u"from_name"_s, u"Dad"_s}});
    backend.answers[u"take_thumps"_s] = {200, QJsonDocument(five).toJson(QJsonDocument::Compact)};
    ring();
    ASSERT_TRUE(waitFor([&] { return model->last().startsWith(u"5 "_s); }));
    EXPECT_EQ(model->last(), u"5 thumps from Dad while you were away"_s);
    std::vector<QString> queued;
    for (const Pattern& pattern : model->pending())
        queued.push_back(pattern.id);
    EXPECT_EQ(queued, (std::vector<QString>{u"heartbeat"_s, u"tap"_s, u"double"_s, u"tap"_s}))
        << "the last three of five join the queue";

    // 1 + 5 used; the limiter lets four of the next twelve through, then nothing.
    backend.answers[u"take_thumps"_s] = {200, batch(12)};
    ring();
    ASSERT_TRUE(waitFor([&] { return model->last().startsWith(u"4 "_s); }));
    EXPECT_EQ(model->pending().size(), 7u);
    ring();
    spin(100);
    EXPECT_EQ(model->last(), u"4 thumps from Dad while you were away"_s);
    EXPECT_EQ(backend.requestsTo(u"take_thumps"_s).size(), 4u);
}

TEST_F(ModelTest, ABatchOfTwelveIsCutToTen) {
    QJsonArray rows;
    for (int i = 1; i <= 12; ++i)
        rows.append(QJsonObject{{u"id"_s, i},
                                {u"pattern"_s, u"heartbeat"_s},
                                {u"from_name"_s, i == 12 ? u"Eve"_s : u"Dad"_s}});
    backend.answers[u"take_thumps"_s] = {200, QJsonDocument(rows).toJson(QJsonDocument::Compact)};
    device.trackpad = false;
    storePeople(R"([{"code":"K7PQ2M"}])");
    model = device.start();
    ASSERT_TRUE(waitFor([&] { return model->glow(); }));
    EXPECT_EQ(model->last(), u"10 thumps from Dad while you were away"_s);
    EXPECT_TRUE(model->pending().empty())
        << "with neither an actuator nor a sound server nothing waits to be felt";
}

TEST_F(ModelTest, WithoutATouchpadHeartbeatsWaitForSomeoneAtTheComputerAndPlayAsSound) {
    backend.answers[u"take_thumps"_s] = {200,
                                         R"([{"id":1,"pattern":"heartbeat","from_name":"Dad"}])"};
    device.trackpad = false;
    device.sounds = std::make_shared<std::atomic<int>>(0);
    *device.idle = 5.0;
    storePeople(R"([{"code":"K7PQ2M"}])");
    model = device.start();
    QSignalSpy received(model.get(), &Model::heartbeatsReceived);
    EXPECT_EQ(model->hapticsLevel(), u"Sound"_s);
    EXPECT_FALSE(model->touchMonitoring());
    ASSERT_TRUE(waitFor([&] { return model->glow(); }));
    EXPECT_EQ(model->pending().size(), 1u) << "queued like on a computer with a touchpad";
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].toString(), u"K7PQ2M"_s);
    EXPECT_EQ(received[0][1].toString(), model->last());

    for (const std::optional<double> away : {std::optional<double>(0.5), std::optional<double>()}) {
        *device.idle = away;
        spin(30);
        EXPECT_EQ(model->pending().size(), 1u) << "idle " << away.value_or(-1);
        EXPECT_EQ(*device.sounds, 0);
    }
    *device.idle = 0.2;
    ASSERT_TRUE(waitFor([&] { return model->pending().empty(); }, 500));
    EXPECT_TRUE(waitFor([&] { return *device.sounds == 1; }));
}

TEST_F(ModelTest, PendingPatternsPlayOnePerTickWhileAFingerRests) {
    model = device.start();
    const Pattern& first = Pattern::all().at(0);
    const Pattern& second = Pattern::all().at(1);
    model->setPending({first, second});
    spin(40);
    EXPECT_EQ(model->pending().size(), 2u) << "no finger, nothing played";

    QSignalSpy pendingChanges(model.get(), &Model::pendingChanged);
    device.rest(1);
    ASSERT_TRUE(waitFor([&] { return model->pending().empty(); }));
    EXPECT_EQ(pendingChanges.size(), 2) << "one pattern per tick";
    EXPECT_TRUE(waitFor([&] { return *device.taps > 0; }));
}

TEST_F(ModelTest, AddCleansUpRefusesAndConnects) {
    model = device.start();
    model->add(u"k7p-q2 m"_s);
    EXPECT_EQ(model->people(), (std::vector<Person>{{u"K7PQ2M"_s, {}, false}}));
    EXPECT_EQ(model->hotkeyCode(), u"K7PQ2M"_s);
    EXPECT_EQ(stored().value(u"people"_s).toByteArray(), R"([{"code":"K7PQ2M","mine":false}])");
    EXPECT_TRUE(waitFor([&] { return connected(*model, u"K7PQ2M"_s); }));
    EXPECT_EQ(backend.framesWithEvent(u"phx_join"_s).back()[u"topic"_s],
              u"realtime:thrumlet-K7PQ2M"_s);

    QSignalSpy peopleChanges(model.get(), &Model::peopleChanged);
    model->add(u"K7PQ2"_s);
    EXPECT_EQ(model->last(), codeTooShortText()) << "a short code says why it was not added";
    // The server's bound: a longer code would join but every mailbox call would fail.
    model->add(QString(65, u'K'));
    EXPECT_EQ(model->last(), codeTooLongText());
    EXPECT_EQ(codeTooLongText(),
              u"That code is too long: a code has at most 64 letters or digits"_s);
    model->add(u"k7pq2m"_s);
    model->add(u" K-7-P-Q-2-M "_s);
    model->add(u"K7PQ2M\u200D"_s); // looks the same, so it is the same code
    model->add(u"K7PQ2\u200D\u200D"_s);
    EXPECT_EQ(peopleChanges.size(), 0);
    model->add(u"ABCDEF"_s, true);
    EXPECT_EQ(model->people().back(), (Person{u"ABCDEF"_s, {}, true}));
    EXPECT_EQ(model->hotkeyCode(), u"K7PQ2M"_s) << "later adds leave the target alone";

    model->createCode();
    ASSERT_EQ(model->people().size(), 3u);
    const Person& created = model->people().back();
    EXPECT_TRUE(
        QRegularExpression(u"^[ABCDEFGHJKMNPQRSTUVWXYZ2-9]{6}$"_s).match(created.code).hasMatch());
    EXPECT_EQ(created.mine, true);
    EXPECT_EQ(model->connectionSummary().left(11), u"Connected 1"_s);
}

TEST_F(ModelTest, RemoveLeavesNoTraceOfTheCode) {
    storePeople(R"([{"code":"AAAAAA"},{"code":"BBBBBB"},{"code":"CCCCCC"}])");
    stored().setValue(u"hotkeyCode"_s, u"AAAAAA"_s);
    model = device.start();
    ASSERT_TRUE(waitFor([&] { return connected(*model, u"AAAAAA"_s); }));
    reportPresence(0, u"AAAAAA"_s, {{u"OTHER"_s, partnerMeta}});
    ASSERT_TRUE(waitFor([&] {
        return model->presence().contains(u"AAAAAA"_s) && !model->presence()[u"AAAAAA"_s].isEmpty();
    }));

    model->remove(u"AAAAAA"_s);
    EXPECT_FALSE(model->status().contains(u"AAAAAA"_s));
    EXPECT_FALSE(model->presence().contains(u"AAAAAA"_s));
    EXPECT_EQ(model->hotkeyCode(), u"BBBBBB"_s);
    EXPECT_EQ(stored().value(u"hotkeyCode"_s).toString(), u"BBBBBB"_s);
    spin(50);
    EXPECT_FALSE(model->status().contains(u"AAAAAA"_s)) << "nothing arrives for it later";
    QSignalSpy sends(model.get(), &Model::lastChanged);
    model->send(Pattern::all().front(), u"AAAAAA"_s);
    EXPECT_EQ(sends.size(), 0);

    model->remove(u"BBBBBB"_s);
    model->remove(u"CCCCCC"_s);
    EXPECT_FALSE(model->hotkeyCode());
    EXPECT_EQ(stored().value(u"people"_s).toByteArray(), "[]");
    EXPECT_FALSE(stored().contains(u"hotkeyCode"_s));
    EXPECT_EQ(model->connectionSummary(), u"No one added yet"_s);
}

TEST_F(ModelTest, OpenAtLoginShowsWhatTheSystemReports) {
    model = device.start();
    EXPECT_EQ(device.loginItem->registers, 1);

    device.loginItem->status = LoginItemStatus::notRegistered;
    device.loginItem->unregisterFailure = u"there is no autostart entry"_s;
    model->setOpenAtLogin(false);
    EXPECT_EQ(model->last(), u"Couldn't change Open at login: there is no autostart entry"_s);
    EXPECT_FALSE(model->openAtLogin());

    device.loginItem->statusAfterRegister = LoginItemStatus::requiresApproval;
    model->setOpenAtLogin(true);
    EXPECT_FALSE(model->openAtLogin());
    EXPECT_EQ(model->last(), loginItemApprovalText());

    device.loginItem->registerFailure = u"read-only folder"_s;
    model->setOpenAtLogin(true);
    EXPECT_EQ(model->last(), loginItemApprovalText()) << "the approval hint replaces the failure";
}

TEST_F(ModelTest, EveryWriteNotifiesAlsoWithAnUnchangedValue) {
    model = device.start();
    QSignalSpy glow(model.get(), &Model::glowChanged);
    QSignalSpy last(model.get(), &Model::lastChanged);
    QSignalSpy target(model.get(), &Model::hotkeyCodeChanged);
    model->setGlow(false);
    model->setGlow(false);
    model->setLast(u"same"_s);
    model->setLast(u"same"_s);
    model->setHotkeyCode(std::nullopt);
    model->setHotkeyCode(std::nullopt);
    EXPECT_EQ(glow.size(), 2);
    EXPECT_EQ(last.size(), 2);
    EXPECT_EQ(target.size(), 2);
    EXPECT_EQ(model->property("hotkeyCode").toString(), QString());

    model->setWelcomeShown(true);
    EXPECT_TRUE(model->property("welcomeShown").toBool());
    EXPECT_TRUE(stored().value(u"welcomeShown"_s).toBool());
}

TEST_F(ModelTest, PublishedPropertiesAreReadOnlyFromOutside) {
    model = device.start();
    const QMetaObject* meta = model->metaObject();
    // Every property from the view model on, past QObject's own.
    for (int i = ViewModel::staticMetaObject.propertyOffset(); i < meta->propertyCount(); ++i)
        EXPECT_FALSE(meta->property(i).isWritable()) << meta->property(i).name();
    EXPECT_FALSE(model->setProperty("glow", true));
    EXPECT_FALSE(model->glow());
}
