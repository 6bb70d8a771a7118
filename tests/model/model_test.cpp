// SPDX-License-Identifier: MIT
// The model's logic on relays in memory and a hand-moved clock: no sockets, no waiting.
#include "fake_services.h"
#include "memory_links.h"
#include "model/activity_texts.h"
#include "model/connection_lines.h"
#include "model/model.h"
#include "relay/device_key.h"
#include "relay/invitation_link.h"
#include "scripted_backend.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Drives a real Model from outside through three things it is given: channels that carry its
// realtime frames, calls that stand for mailbox requests, and timers that move when a test
// advances them. A test seeds the settings file, starts the model from `device`, accepts the
// joins, answers calls or delivers frames, and then reads the model's state, the stored settings
// and the frames sent. Links and device outlive a single model, so their counts and settings carry
// over a restart inside a test.
class ModelTest : public ::testing::Test {
protected:
    // Every relay of the model, and the model itself, on these links and this clock.
    MemoryLinks links;
    Device device;
    // Declared last and so destroyed first, while the links and the settings folder it works with
    // still exist.
    std::unique_ptr<Model> model;

    // Starts no model: each test first seeds the store and sets up its device, because start()
    // copies several of the device's values.
    void SetUp() override {
        // What the model does with a batch; how relays read the mailbox is the relay's test.
        links.mailbox->acknowledges = false;
        runInMemory(device);
    }
    void runInMemory(Device& target) const {
        target.relays = links.relays();
        target.timers = links.timers;
        // The wall clock is computed from the same timers that fire the model's timeouts, so the
        // two can't drift apart: after advance(5min) it reads five minutes later. The lambda holds
        // its own reference to the timers and doesn't depend on the fixture.
        target.clock = [timers = links.timers] {
            return QDateTime(QDate(2026, 3, 14), QTime(15, 0)).addMSecs(timers->now().count());
        };
    }
    void advance(std::chrono::milliseconds by) const { links.timers->advance(by); }
    MemoryChannels& channels() const { return *links.channels; }
    MemoryCalls& calls() const { return *links.calls; }
    // A new object for each access is enough: within one process, QSettings objects on the same
    // file see each other's changes at once.
    QSettings stored() const { return QSettings(device.preferencesFile(), QSettings::IniFormat); }
    // Takes raw bytes, so a test decides exactly which fields are present. Call it before start();
    // it writes to the file and tells a running model nothing.
    void storePeople(const QByteArray& json) { stored().setValue(u"people"_s, json); }

    // The newest channel the model opened for `code`.
    int channelOf(const QString& code) const {
        // Goes from the newest channel down, so a code that has had several channels resolves to
        // the latest. A channel is recognised by the topic of its first frame, the join, which
        // means that each channel looked at must already have sent something.
        for (int channel = channels().opened() - 1; channel >= 0; --channel)
            if (channels().at(channel).sent.front()[u"topic"_s] == u"realtime:thrumlet-"_s + code)
                return channel;
        ADD_FAILURE() << "no channel for " << code.toStdString();
        return -1;
    }
    void deliver(const QString& code, const QString& event, const QJsonObject& payload) const {
        channels().deliver(channelOf(code),
                           QJsonObject{{u"topic"_s, u"realtime:thrumlet-"_s + code},
                                       {u"event"_s, event},
                                       {u"payload"_s, payload}});
    }
    // The server accepts the join of each code.
    void join(const QStringList& codes) const {
        for (const QString& code : codes) {
            const int channel = channelOf(code);
            // The reply repeats the topic and ref of the join it answers, because the Phoenix
            // protocol matches a reply to its request by ref.
            const QJsonObject joinFrame = channels().at(channel).sent.front();
            channels().deliver(channel,
                               QJsonObject{{u"topic"_s, joinFrame[u"topic"_s]},
                                           {u"event"_s, u"phx_reply"_s},
                                           {u"payload"_s, jsonObject(R"({"status":"ok"})")},
                                           {u"ref"_s, joinFrame[u"ref"_s]}});
        }
    }

    // The last presence meta the model announced on any channel.
    QJsonObject lastTrackedMeta() const {
        const std::vector<QJsonObject> tracks = channels().sentWithEvent(u"presence"_s);
        // The payloads are nested: the outer one belongs to the frame, the inner one is the meta
        // itself. An empty object means that nothing was announced yet.
        return tracks.empty() ? QJsonObject()
                              : tracks.back()[u"payload"_s][u"payload"_s].toObject();
    }
    // Presence as the server would report it: key -> one meta.
    void reportPresence(const QString& code,
                        const std::vector<std::pair<QString, QJsonObject>>& metas) const {
        // A presence_state frame carries the whole state of a channel, so a key that isn't listed
        // is gone and an empty list means that nobody is there. Each meta gets its own phx_ref,
        // ref1, ref2 and so on, as a Phoenix server adds one per presence.
        QJsonObject state;
        int ref = 0;
        for (const auto& [key, meta] : metas) {
            QJsonObject withRef = meta;
            withRef.insert(u"phx_ref"_s, u"ref%1"_s.arg(++ref));
            state.insert(key, QJsonObject{{u"metas"_s, QJsonArray{withRef}}});
        }
        deliver(code, u"presence_state"_s, state);
    }
    // The partner's side rang the channel.
    void ring(const QString& code) const {
        // The ring has an empty payload: it names no pattern. The heartbeats themselves come from
        // the take_thumps call that follows, which a test answers separately.
        deliver(code, u"broadcast"_s,
                QJsonObject{{u"event"_s, u"thump"_s}, {u"payload"_s, QJsonObject{}}});
    }
    static bool connected(const Model& model, const QString& code) {
        return model.status().value(code).isConnected();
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
    // The first start registers the login item unasked and stores that it did so. The counter
    // lives in the device's script, not in the model, so it still reads 1 below if the second
    // start leaves the login item alone.
    EXPECT_EQ(device.loginItem->registers, 1);
    EXPECT_TRUE(stored().value(u"loginItemOffered"_s).toBool());
    EXPECT_TRUE(model->openAtLogin());
    // Id 1 is the T key and ids 2 to 10 are the digits 1 to 9.
    EXPECT_EQ(device.hotKeys->size(), 10u);
    // Lets a minute pass so that a connection opened late by a timer would show up too.
    advance(1min);
    EXPECT_EQ(channels().opened(), 0);

    // The same store again: same identity, no second offer even after the user said no.
    const QString id = model->myID();
    model->setOpenAtLogin(false);
    // The old model has to go first. A plain assignment would construct the new one while the old
    // one still lives on the same store.
    model.reset();
    model = device.start();
    EXPECT_EQ(model->myID(), id);
    EXPECT_EQ(device.loginItem->registers, 1);
    EXPECT_FALSE(model->openAtLogin());
}

TEST_F(ModelTest, OlderSingleCodeStoreAndUnreadablePeople) {
    // The first case has no people entry at all, the second has JSON that breaks off. Both have to
    // fall back to the single stored code.
    for (const QByteArray& people : {QByteArray(), QByteArray("[{\"code\":")}) {
        Device fresh;
        runInMemory(fresh);
        QSettings seed(fresh.preferencesFile(), QSettings::IniFormat);
        seed.setValue(u"code"_s, u"K7PQ2M"_s);
        if (!people.isEmpty())
            seed.setValue(u"people"_s, people);
        seed.sync();
        model = fresh.start();
        // The last member stays empty because the old store doesn't say who made the code; add()
        // records false there instead.
        EXPECT_EQ(model->people(), (std::vector<Person>{{u"K7PQ2M"_s, {}, {}}}));
        EXPECT_EQ(model->hotkeyCode(), u"K7PQ2M"_s);
        join({u"K7PQ2M"_s});
        EXPECT_TRUE(connected(*model, u"K7PQ2M"_s));
        QSettings after(fresh.preferencesFile(), QSettings::IniFormat);
        // The fallback lives in memory only. Even the broken bytes must still be in the store
        // after a start and a join, and the derived target must not be saved either.
        EXPECT_EQ(after.value(u"people"_s).toByteArray(), people) << "nothing written back";
        EXPECT_FALSE(after.contains(u"hotkeyCode"_s));
        EXPECT_EQ(model->connectionSummary(), u"Connected"_s);
        EXPECT_TRUE(model->allConnected());
    }
}

TEST_F(ModelTest, AStoredTargetThatIsNotPairedIsKept) {
    storePeople(R"([{"code":"K7PQ2M","name":"Mom"}])");
    stored().setValue(u"hotkeyCode"_s, u"GONE42"_s);
    model = device.start();
    // A target without a matching person is neither dropped nor replaced by the first person. Its
    // display name falls back to "Code " and the code, as for a person without a name.
    EXPECT_EQ(model->hotkeyCode(), u"GONE42"_s);
    EXPECT_EQ(model->displayName(u"K7PQ2M"_s), u"Mom"_s);
    EXPECT_EQ(model->displayName(u"GONE42"_s), u"Code GONE42"_s);
}

// The limit between active and away is 120 s without input, and the idle values 119.9 and 120 sit
// on its two sides. A nullopt stands for a desktop that can't tell.
TEST_F(ModelTest, AnnouncesItsMetaOnJoinAndOnlyStateChangesAfterwards) {
    *device.idle = 119.9;
    storePeople(R"([{"code":"K7PQ2M"}])");
    model = device.start();
    EXPECT_EQ(model->myMeta().keys(), (QStringList{u"at"_s, u"name"_s, u"state"_s}));
    // 20 characters is the length of a UTC time in whole seconds, such as 2026-03-14T15:00:00Z;
    // fractions or a numeric offset would make it longer.
    EXPECT_EQ(model->myMeta().value(u"at"_s).size(), 20);
    EXPECT_TRUE(model->myMeta().value(u"at"_s).endsWith(u'Z'));
    EXPECT_TRUE(channels().sentWithEvent(u"presence"_s).empty()) << "nothing before the join";
    join({u"K7PQ2M"_s});
    ASSERT_EQ(channels().sentWithEvent(u"presence"_s).size(), 1u);
    EXPECT_EQ(lastTrackedMeta()[u"state"_s], u"active"_s);
    EXPECT_EQ(lastTrackedMeta()[u"name"_s], u"Test Laptop"_s);

    advance(device.timings.presence * 3);
    EXPECT_EQ(channels().sentWithEvent(u"presence"_s).size(), 1u) << "same state, nothing sent";
    *device.idle = 120;
    // The three whole periods before this end exactly on a refresh, so the next one is a full
    // period away. One millisecond short of it, the new idle time must still be unnoticed.
    advance(device.timings.presence - 1ms);
    EXPECT_EQ(channels().sentWithEvent(u"presence"_s).size(), 1u) << "asked on the refresh only";
    advance(1ms);
    ASSERT_EQ(channels().sentWithEvent(u"presence"_s).size(), 2u);
    EXPECT_EQ(lastTrackedMeta()[u"state"_s], u"away"_s);
    *device.idle = std::nullopt;
    advance(device.timings.presence);
    ASSERT_EQ(channels().sentWithEvent(u"presence"_s).size(), 3u);
    EXPECT_EQ(lastTrackedMeta()[u"state"_s], u"active"_s) << "unknown idle time counts as active";
}

// The idle time stands still in the fake; each step sets what it would be by then.
TEST_F(ModelTest, WhereTheDesktopReportsInputPresenceIsAskedOnlyWhenItCanChange) {
    // Has to be set before start(), which hands this pointer to the fake; being non-null is what
    // makes reportsInput() true. The function inside stays empty until the model asks to be told
    // of the next input.
    device.inputWatch = std::make_shared<std::function<void()>>();
    *device.idle = 100;
    storePeople(R"([{"code":"K7PQ2M"}])");
    model = device.start();
    join({u"K7PQ2M"_s});
    ASSERT_EQ(channels().sentWithEvent(u"presence"_s).size(), 1u);
    EXPECT_EQ(lastTrackedMeta()[u"state"_s], u"active"_s);

    *device.idle = 120;
    // The start saw 100 s without input, so the threshold of 120 can be reached 20 s later at the
    // earliest. That is when the model has to ask again, and not a millisecond before.
    advance(20s - 1ms);
    EXPECT_EQ(channels().sentWithEvent(u"presence"_s).size(), 1u)
        << "no steady refresh: asked when the idle time reaches the threshold";
    // While the person counts as active no watch is set; the timer alone leads to the next
    // question.
    EXPECT_FALSE(*device.inputWatch);
    advance(1ms);
    ASSERT_EQ(channels().sentWithEvent(u"presence"_s).size(), 2u);
    EXPECT_EQ(lastTrackedMeta()[u"state"_s], u"away"_s);

    ASSERT_TRUE(*device.inputWatch) << "away: waits for the next input";
    advance(device.timings.presenceWhileWatching - 1ms);
    EXPECT_EQ(channels().sentWithEvent(u"presence"_s).size(), 2u);
    *device.idle = 0;
    (*device.inputWatch)();
    ASSERT_EQ(channels().sentWithEvent(u"presence"_s).size(), 3u);
    EXPECT_EQ(lastTrackedMeta()[u"state"_s], u"active"_s) << "at once, not at a refresh";

    // Input meanwhile puts the threshold off; a watch that never fires is caught by a slow check.
    *device.idle = 60;
    // The input left an idle time of 0, so the next question comes after 120 s. It finds 60, which
    // is still active, and moves the following one by the missing 120 - 60 = 60 s. That one finds
    // 120 and announces away.
    advance(120s);
    EXPECT_EQ(channels().sentWithEvent(u"presence"_s).size(), 3u);
    *device.idle = 120;
    advance(60s);
    ASSERT_EQ(channels().sentWithEvent(u"presence"_s).size(), 4u);
    *device.idle = 1;
    // The watch is deliberately not called here, so the return to active can come only from the
    // slow check that runs beside it.
    advance(device.timings.presenceWhileWatching);
    ASSERT_EQ(channels().sentWithEvent(u"presence"_s).size(), 5u);
    EXPECT_EQ(lastTrackedMeta()[u"state"_s], u"active"_s);
}

TEST_F(ModelTest, PresenceNamesThePartnerAndAsksAboutPushOnlyWhenAlone) {
    storePeople(R"([{"code":"K7PQ2M"}])");
    model = device.start();
    join({u"K7PQ2M"_s});
    ASSERT_TRUE(connected(*model, u"K7PQ2M"_s));
    EXPECT_TRUE(calls().callsTo(u"has_push"_s).empty()) << "connecting asks nothing";

    // The channel sees this device's public key, never its id.
    const QString myKey = publicDeviceKey(model->myID());
    const QJsonObject join = channels().sentWithEvent(u"phx_join"_s).front();
    EXPECT_EQ(join[u"payload"_s][u"config"_s][u"presence"_s][u"key"_s], myKey);
    // Searches each frame sent on the channel, not just the join, for the plain id.
    for (const QJsonObject& frame : channels().at(0).sent)
        EXPECT_FALSE(QJsonDocument(frame).toJson().contains(model->myID().toUtf8()));

    // This device's own key is the only one present, so it counts as alone, and that is what
    // triggers the question about push.
    reportPresence(u"K7PQ2M"_s, {{myKey, QJsonObject{{u"name"_s, u"me"_s}}}});
    ASSERT_EQ(calls().callsTo(u"has_push"_s).size(), 1u);
    EXPECT_EQ(calls().callsTo(u"has_push"_s)[0].parameters[u"p_code"_s], u"K7PQ2M"_s);
    calls().answer(u"has_push"_s, QJsonValue(true));
    EXPECT_TRUE(model->pushable().value(u"K7PQ2M"_s));
    EXPECT_FALSE(model->partnerMeta(u"K7PQ2M"_s));

    QSignalSpy peopleChanges(model.get(), &Model::peopleChanged);
    // "OTHER" stands for an older peer, whose key is still its plain id.
    reportPresence(u"K7PQ2M"_s, {{myKey, {}}, {u"OTHER"_s, partnerMeta}});
    // The person was stored without a name, so the name in the partner's meta is adopted, saved
    // and signalled once.
    EXPECT_EQ(model->people().front().name, u"Mom's laptop"_s);
    EXPECT_EQ(stored().value(u"people"_s).toByteArray(),
              R"([{"code":"K7PQ2M","name":"Mom's laptop"}])");
    EXPECT_EQ(model->partnerMeta(u"K7PQ2M"_s)->value(u"state"_s), u"active"_s);
    EXPECT_EQ(peopleChanges.size(), 1);

    // The same name again writes nothing; a name stays when the partner leaves.
    reportPresence(u"K7PQ2M"_s, {{u"OTHER"_s, partnerMeta}});
    EXPECT_EQ(calls().callsTo(u"has_push"_s).size(), 1u) << "the partner is there";
    // An empty state counts as alone just like one with only the own key, so a second question
    // goes out.
    reportPresence(u"K7PQ2M"_s, {});
    EXPECT_EQ(calls().callsTo(u"has_push"_s).size(), 2u);
    EXPECT_EQ(peopleChanges.size(), 1);
    EXPECT_EQ(model->displayName(u"K7PQ2M"_s), u"Mom's laptop"_s);
}

TEST_F(ModelTest, SendingShowsTheOutcomeAndMakesTheCodeTheTarget) {
    storePeople(R"([{"code":"K7PQ2M"},{"code":"X3RT9A","name":"Dad"}])");
    model = device.start();
    join({u"K7PQ2M"_s, u"X3RT9A"_s});
    const Pattern& first = Pattern::all().front();

    model->send(first.id, u"X3RT9A"_s);
    EXPECT_EQ(model->last(), u"Sending "_s + first.emoji + u" to Dad\u2026"_s);
    EXPECT_EQ(model->hotkeyCode(), u"X3RT9A"_s);
    EXPECT_EQ(stored().value(u"hotkeyCode"_s).toString(), u"X3RT9A"_s);
    ASSERT_EQ(calls().callsTo(u"send_thump"_s).size(), 1u);
    const QJsonObject sent = calls().callsTo(u"send_thump"_s).back().parameters;
    EXPECT_EQ(sent[u"p_code"_s], u"X3RT9A"_s);
    EXPECT_EQ(sent[u"p_from"_s], u"Test Laptop"_s);
    EXPECT_EQ(sent[u"p_pattern"_s], first.id);
    // The mailbox call carries the plain device id, unlike the channel, which gets to see the
    // public key derived from it.
    EXPECT_EQ(sent[u"p_sender"_s], model->myID());
    // A null answer is a success without a result. No presence was reported for Dad's code, so the
    // text says saved instead of sent.
    calls().answer(u"send_thump"_s, QJsonValue());
    EXPECT_EQ(model->last(),
              u"Saved "_s + first.emoji + u". Dad gets it when they're back online."_s);

    // The partner's time lies more than two months before the fixture's clock and still counts:
    // being listed in the presence is enough for "Sent", whatever the age of the meta.
    reportPresence(u"K7PQ2M"_s, {{u"OTHER"_s, QJsonObject{{u"at"_s, u"2026-01-01T00:00:00Z"_s}}}});
    ASSERT_TRUE(model->partnerMeta(u"K7PQ2M"_s).has_value());
    model->send(first, u"K7PQ2M"_s);
    calls().answer(u"send_thump"_s, QJsonValue());
    // Emoji and time are left open in the expression, since the form of the time depends on the
    // locale the test runs under.
    EXPECT_TRUE(QRegularExpression(u"^Sent \\S+ to Code K7PQ2M at \\S.*$"_s)
                    .match(model->last())
                    .hasMatch())
        << model->last().toStdString();

    model->send(first, u"K7PQ2M"_s);
    // A nullopt is a failed call. The relay repeats it by itself within the second that passes
    // below, and only the second failure reaches the user.
    calls().answer(u"send_thump"_s, std::nullopt);
    EXPECT_TRUE(model->last().startsWith(u"Sending"_s)) << "until the relay's retry failed too";
    advance(1s);
    calls().answer(u"send_thump"_s, std::nullopt);
    EXPECT_EQ(model->last(), u"Couldn't send. Check your internet."_s);

    // No relay for the code: nothing at all.
    QSignalSpy lastChanges(model.get(), &Model::lastChanged);
    // An unknown code and an unknown pattern id are both dropped before anything changes: no text,
    // no new target, no call. The four calls counted below are one to Dad, one that succeeded and
    // one that failed together with its retry.
    model->send(first, u"NOPE99"_s);
    model->send(u"no-such-pattern"_s, u"K7PQ2M"_s);
    EXPECT_EQ(lastChanges.size(), 0);
    EXPECT_EQ(model->hotkeyCode(), u"K7PQ2M"_s);
    EXPECT_EQ(calls().callsTo(u"send_thump"_s).size(), 4u);
}

TEST_F(ModelTest, QuickSendByHotKeyFlashesOnceAndPicksItsPerson) {
    // Set before start(), because the timings are copied into the services there.
    device.timings.flash = 300ms;
    model = device.start();
    QSignalSpy lastChanges(model.get(), &Model::lastChanged);
    device.hotKey(1);
    EXPECT_FALSE(model->flash()) << "nobody to send to";
    EXPECT_EQ(lastChanges.size(), 0);

    model->add(u"k7pq2m"_s);
    model->add(u"x3rt9a"_s);
    // The first add made its code the target, so this clears it again to test the T key without
    // one.
    model->setHotkeyCode(std::nullopt);
    join({u"K7PQ2M"_s, u"X3RT9A"_s});

    device.hotKey(1); // T with no target: the first person
    EXPECT_EQ(model->hotkeyCode(), u"K7PQ2M"_s);
    EXPECT_TRUE(model->flash());
    EXPECT_TRUE(model->last().startsWith(u"Sending "_s + Pattern::all().front().emoji));
    advance(150ms);
    device.hotKey(3); // digit 2: the second person, now also the T key's target
    EXPECT_EQ(model->hotkeyCode(), u"X3RT9A"_s);
    EXPECT_TRUE(model->flash());
    // The first press was at 0 ms and the second at 150 ms. At 299 ms the flash is still on and at
    // 300 ms it ends, although 300 ms from the second press would be 450 ms.
    advance(149ms);
    EXPECT_TRUE(model->flash());
    advance(1ms);
    EXPECT_FALSE(model->flash()) << "the first press's reset ends the flash";
    device.hotKey(4); // digit 3: nobody there
    EXPECT_FALSE(model->flash());
    EXPECT_EQ(model->hotkeyCode(), u"X3RT9A"_s);

    device.hotKey(1);
    EXPECT_TRUE(model->last().endsWith(u" to Code X3RT9A\u2026"_s));
    // The presses of ids 1, 3 and 1 again each sent once; id 4, which has no third person to
    // reach, and the very first press with nobody paired sent nothing.
    EXPECT_EQ(calls().callsTo(u"send_thump"_s).size(), 3u);
    EXPECT_EQ(calls().callsTo(u"send_thump"_s).back().parameters[u"p_code"_s], u"X3RT9A"_s);

    // The command-line shortcuts do what the keys do: 0 is T, n the n-th person.
    model->quickSendShortcut(1);
    EXPECT_EQ(model->hotkeyCode(), u"K7PQ2M"_s);
    model->quickSendShortcut(0);
    // Neither 3 and 10, which lie past the two people, nor -1 may send or move the target. Only
    // the two calls with 1 and 0 add to the count, from 3 to 5.
    model->quickSendShortcut(3);
    model->quickSendShortcut(10);
    model->quickSendShortcut(-1);
    EXPECT_EQ(model->hotkeyCode(), u"K7PQ2M"_s);
    EXPECT_EQ(calls().callsTo(u"send_thump"_s).size(), 5u);
    advance(1s);
    EXPECT_FALSE(model->flash());
}

TEST_F(ModelTest, ShortcutsAreTheKeysTheDesktopHolds) {
    device.refusedHotKeys = {1, 4};
    model = device.start();
    // The numbers are the digits on the keys, one less than the hot key ids. Id 1 is T and doesn't
    // belong in this list, and id 4 is digit 3, so 3 is the one missing.
    EXPECT_EQ(model->shortcuts(), (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9}));
    EXPECT_FALSE(model->property("quickSendKeyHeld").toBool()) << "Ctrl+Alt+T is held elsewhere";

    Device bare;
    runInMemory(bare);
    bare.machineName = std::nullopt;
    // All ten ids are refused here, so neither a digit nor the T key is left.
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
        return rows;
    };
    const std::optional<Pattern> heartbeat = Pattern::find(u"heartbeat"_s);
    ASSERT_TRUE(heartbeat);

    storePeople(R"([{"code":"K7PQ2M"}])");
    model = device.start();
    join({u"K7PQ2M"_s});
    // Joining makes the model read the mailbox by itself, so this first batch needs no ring.
    calls().answer(u"take_thumps"_s, batch(1));
    EXPECT_TRUE(model->glow());
    EXPECT_EQ(model->last(), heartbeat->emoji + u" from Dad at "_s +
                                 shortTime(QDateTime(QDate(2026, 3, 14), QTime(15, 0))));
    EXPECT_EQ(model->pending().size(), 1u);

    QJsonArray five;
    const QStringList ids{u"heartbeat"_s, u"heartbeat"_s, u"tap"_s, u"double"_s, u"tap"_s};
    for (qsizetype i = 0; i < ids.size(); ++i)
        five.append(
            QJsonObject{{u"id"_s, i + 1}, {u"pattern"_s, ids[i]}, {u"from_name"_s, u"Dad"_s}});
    ring(u"K7PQ2M"_s);
    calls().answer(u"take_thumps"_s, five);
    EXPECT_EQ(model->last(), u"5 heartbeats from Dad while you were away"_s);
    std::vector<QString> queued;
    for (const Pattern& pattern : model->pending())
        queued.push_back(pattern.id);
    EXPECT_EQ(queued, (std::vector<QString>{u"heartbeat"_s, u"tap"_s, u"double"_s, u"tap"_s}))
        << "the last three of five join the queue";

    // 1 + 5 used; the limiter lets four of the next twelve through, then nothing.
    ring(u"K7PQ2M"_s);
    calls().answer(u"take_thumps"_s, batch(12));
    EXPECT_EQ(model->last(), u"4 heartbeats from Dad while you were away"_s);
    // The queue held 4. Of the 4 heartbeats let through now, again just the last three join it: 4
    // + 3 = 7.
    EXPECT_EQ(model->pending().size(), 7u);
    advance(59s);
    ring(u"K7PQ2M"_s);
    calls().answer(u"take_thumps"_s, batch(1));
    // Heartbeats over the limit vanish without a word, so the previous text stays. They are still
    // fetched: the four calls below are the one after the join and one for each of three rings.
    EXPECT_EQ(model->last(), u"4 heartbeats from Dad while you were away"_s);
    EXPECT_EQ(calls().callsTo(u"take_thumps"_s).size(), 4u);

    // Past a minute after the first ones the window has room again.
    advance(2s);
    ring(u"K7PQ2M"_s);
    calls().answer(u"take_thumps"_s, batch(1));
    EXPECT_TRUE(model->last().startsWith(heartbeat->emoji + u" from Dad at "_s))
        << model->last().toStdString();
}

TEST_F(ModelTest, ABatchOfTwelveIsCutToTen) {
    QJsonArray rows;
    // Only the twelfth row comes from Eve. The cut has to leave ten rows that read as Dad's, so
    // hers must affect neither the count nor the name.
    for (int i = 1; i <= 12; ++i)
        rows.append(QJsonObject{{u"id"_s, i},
                                {u"pattern"_s, u"heartbeat"_s},
                                {u"from_name"_s, i == 12 ? u"Eve"_s : u"Dad"_s}});
    // `sounds` stays unset as well, so services() provides neither an actuator nor a sound. The
    // glow and the text don't depend on either.
    device.trackpad = false;
    storePeople(R"([{"code":"K7PQ2M"}])");
    model = device.start();
    join({u"K7PQ2M"_s});
    calls().answer(u"take_thumps"_s, rows);
    EXPECT_TRUE(model->glow());
    EXPECT_EQ(model->last(), u"10 heartbeats from Dad while you were away"_s);
    EXPECT_TRUE(model->pending().empty())
        << "with neither an actuator nor a sound server nothing waits to be felt";
}

TEST_F(ModelTest, WithoutATouchpadHeartbeatsWaitForSomeoneAtTheComputerAndPlayAsSound) {
    device.trackpad = false;
    // A non-null counter is what makes services() provide a sound; without a trackpad it is the
    // model's only way to play a heartbeat.
    device.sounds = std::make_shared<std::atomic<int>>(0);
    *device.idle = 5.0;
    storePeople(R"([{"code":"K7PQ2M"}])");
    model = device.start();
    QSignalSpy received(model.get(), &Model::heartbeatsReceived);
    EXPECT_EQ(model->hapticsLevel(), u"Sound"_s);
    EXPECT_FALSE(model->touchMonitoring());
    join({u"K7PQ2M"_s});
    calls().answer(u"take_thumps"_s, jsonObject(R"({"rows":
        [{"id":1,"pattern":"heartbeat","from_name":"Dad"}]})")[u"rows"_s]);
    EXPECT_TRUE(model->glow());
    EXPECT_EQ(model->pending().size(), 1u) << "queued like on a computer with a touchpad";
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].toString(), u"K7PQ2M"_s);
    EXPECT_EQ(received[0][1].toString(), model->last());

    // An input half a second ago is already too old for someone to be there. An unknown idle time
    // also keeps the heartbeat waiting, the opposite of presence, where unknown counts as active.
    // The 0.2 s that follow are recent enough, so the limit lies between the two values.
    for (const std::optional<double> away : {std::optional<double>(0.5), std::optional<double>()}) {
        *device.idle = away;
        advance(device.timings.playback * 6);
        EXPECT_EQ(model->pending().size(), 1u) << "idle " << away.value_or(-1);
        EXPECT_EQ(*device.sounds, 0);
    }
    *device.idle = 0.2;
    advance(device.timings.playback);
    EXPECT_TRUE(model->pending().empty());
    // The sound plays on the haptics worker.
    EXPECT_TRUE(waitFor([&] { return *device.sounds == 1; }));
}

TEST_F(ModelTest, AHeartbeatForSomeoneAtTheComputerPlaysWithoutWaitingForATick) {
    device.trackpad = false;
    device.sounds = std::make_shared<std::atomic<int>>(0);
    *device.idle = 0.1;
    storePeople(R"([{"code":"K7PQ2M"}])");
    model = device.start();
    join({u"K7PQ2M"_s});
    calls().answer(u"take_thumps"_s, jsonObject(R"({"rows":
        [{"id":1,"pattern":"heartbeat","from_name":"Dad"}]})")[u"rows"_s]);
    // The idle time of 0.1 s was set before the batch came in, so the model finds someone there
    // while it handles the answer.
    EXPECT_TRUE(model->pending().empty()) << "played on arrival, no time has passed";
    EXPECT_TRUE(waitFor([&] { return *device.sounds == 1; }));
}

TEST_F(ModelTest, WhereTheDesktopReportsInputAWaitingHeartbeatWaitsForItWithoutAsking) {
    device.trackpad = false;
    device.sounds = std::make_shared<std::atomic<int>>(0);
    device.inputWatch = std::make_shared<std::function<void()>>();
    *device.idle = 5.0;
    storePeople(R"([{"code":"K7PQ2M"}])");
    model = device.start();
    join({u"K7PQ2M"_s});
    calls().answer(u"take_thumps"_s, jsonObject(R"({"rows":
        [{"id":1,"pattern":"heartbeat","from_name":"Dad"},
         {"id":2,"pattern":"heartbeat","from_name":"Dad"}]})")[u"rows"_s]);
    ASSERT_EQ(model->pending().size(), 2u);

    // On this tick the model asks for the idle time, finds 5 s and asks to be told of the next
    // input.
    advance(device.timings.playback);
    ASSERT_TRUE(*device.inputWatch) << "nobody there: waits for the next input";
    // Taken after the watch is set, so the comparison fifty ticks later shows any question asked
    // in between.
    const int asked = *device.idleAsked;
    advance(device.timings.playback * 50);
    EXPECT_EQ(*device.idleAsked, asked) << "no idle time asked for while it waits";
    EXPECT_EQ(model->pending().size(), 2u);

    *device.idle = 0.0;
    // Emptied before the call because the model may set a new watch while it handles the input.
    // That would assign to the same function object that is still running.
    const auto input = std::exchange(*device.inputWatch, nullptr);
    input();
    EXPECT_EQ(model->pending().size(), 1u) << "the first plays at the input, not at a tick";
    advance(device.timings.playback);
    EXPECT_TRUE(model->pending().empty()) << "the rest follow while the person is there";
    EXPECT_TRUE(waitFor([&] { return *device.sounds == 2; }));
}

TEST_F(ModelTest, PendingPatternsPlayOnePerTickWhileAFingerRests) {
    model = device.start();
    const Pattern& first = Pattern::all().at(0);
    const Pattern& second = Pattern::all().at(1);
    // Fills the queue directly, with no partner, join or mailbox involved.
    model->setPending({first, second});
    advance(device.timings.playback * 8);
    EXPECT_EQ(model->pending().size(), 2u) << "no finger, nothing played";

    QSignalSpy pendingChanges(model.get(), &Model::pendingChanged);
    device.rest(1);
    QCoreApplication::processEvents(); // the touch reader's report reaches the main thread
    advance(device.timings.playback);
    EXPECT_EQ(model->pending(), std::vector<Pattern>{second});
    advance(device.timings.playback);
    EXPECT_TRUE(model->pending().empty());
    EXPECT_EQ(pendingChanges.size(), 2) << "one pattern per tick";
    // Leaving the queue only hands a pattern over. The actuator is reached afterwards in real
    // time, so this waits for it instead of advancing the hand-moved clock.
    EXPECT_TRUE(waitFor([&] { return *device.taps > 0; }));
}

TEST_F(ModelTest, AddCleansUpRefusesAndConnects) {
    model = device.start();
    model->add(u"k7p-q2 m"_s);
    // Cleaning raises letters to upper case and drops dashes and spaces before the code is stored.
    // The last member is false because the code was typed in, not created here.
    EXPECT_EQ(model->people(), (std::vector<Person>{{u"K7PQ2M"_s, {}, false}}));
    EXPECT_EQ(model->hotkeyCode(), u"K7PQ2M"_s);
    // An empty name is left out of the JSON instead of being written as an empty string.
    EXPECT_EQ(stored().value(u"people"_s).toByteArray(), R"([{"code":"K7PQ2M","mine":false}])");
    ASSERT_EQ(channels().opened(), 1);
    EXPECT_EQ(channels().sentWithEvent(u"phx_join"_s).back()[u"topic"_s],
              u"realtime:thrumlet-K7PQ2M"_s);
    join({u"K7PQ2M"_s});
    EXPECT_TRUE(connected(*model, u"K7PQ2M"_s));

    QSignalSpy peopleChanges(model.get(), &Model::peopleChanged);
    // Five characters, one below the minimum of six.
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
    // Seven characters as typed but five once the invisible joiners are gone, so the length has to
    // be judged after cleaning. Otherwise K7PQ2 would be added as a person of its own.
    model->add(u"K7PQ2\u200D\u200D"_s);
    EXPECT_EQ(peopleChanges.size(), 0);
    EXPECT_EQ(channels().opened(), 1) << "no second channel for the same code";
    model->add(u"ABCDEF"_s, true);
    EXPECT_EQ(model->people().back(), (Person{u"ABCDEF"_s, {}, true}));
    EXPECT_EQ(model->hotkeyCode(), u"K7PQ2M"_s) << "later adds leave the target alone";

    model->createCode();
    ASSERT_EQ(model->people().size(), 3u);
    const Person& created = model->people().back();
    // The alphabet leaves out I, L, O, 0 and 1, which are easily mistaken for one another when a
    // code is read aloud or copied by hand.
    EXPECT_TRUE(
        QRegularExpression(u"^[ABCDEFGHJKMNPQRSTUVWXYZ2-9]{6}$"_s).match(created.code).hasMatch());
    EXPECT_EQ(created.mine, true);
    // One of the three people has joined. Only the first 11 characters, "Connected 1", are
    // compared, so the wording of the rest can change without touching this test.
    EXPECT_EQ(model->connectionSummary().left(11), u"Connected 1"_s);
    EXPECT_FALSE(model->allConnected());
}

// A phone opens the join page of the code's own server; the app's link is left for a server
// without one.
TEST_F(ModelTest, TheInvitationOfACodeNamesTheServerItLivesOn) {
    model = device.start();
    model->add(u"HOME42"_s);
    const BackendSettings away{u"https://meet.example.org"_s, u"sb_publishable_awayKey"_s};
    // A code taken from an invitation keeps the server named in it, while add() above put HOME42
    // on the device's default backend. The links below have to differ accordingly.
    ASSERT_TRUE(model->joinInvitation(u"AWAY42"_s, away));

    EXPECT_EQ(model->invitationLink(u"AWAY42"_s),
              u"https://meet.example.org/join/AWAY42?key=sb_publishable_awayKey"_s);
    EXPECT_TRUE(model->inviteText(u"AWAY42"_s).contains(model->invitationLink(u"AWAY42"_s)));
    const QString home = model->invitationLink(u"HOME42"_s);
    // Checks the two ends of the link and leaves open how the server's address is written in
    // between.
    EXPECT_TRUE(home.startsWith(u"thrumlet://join/HOME42?backend=http"_s)) << home.toStdString();
    EXPECT_TRUE(home.contains(u"key=test-key"_s)) << home.toStdString();
    EXPECT_EQ(model->invitationLink(u"NOBODY"_s), appJoinLink(u"NOBODY"_s, device.backend))
        << "a code not paired yet lives on the default";
}

TEST_F(ModelTest, RemoveLeavesNoTraceOfTheCode) {
    storePeople(R"([{"code":"AAAAAA"},{"code":"BBBBBB"},{"code":"CCCCCC"}])");
    stored().setValue(u"hotkeyCode"_s, u"AAAAAA"_s);
    model = device.start();
    join({u"AAAAAA"_s});
    // Alone twice: the first push question answered, the second still waiting at the remove.
    reportPresence(u"AAAAAA"_s, {});
    calls().answer(u"has_push"_s, QJsonValue(true));
    reportPresence(u"AAAAAA"_s, {});
    reportPresence(u"AAAAAA"_s, {{u"OTHER"_s, partnerMeta}});
    // Makes sure that the code has left entries in these maps; without them, finding nothing after
    // the remove would prove nothing.
    ASSERT_FALSE(model->presence().value(u"AAAAAA"_s).isEmpty());
    ASSERT_TRUE(model->pushable().value(u"AAAAAA"_s));
    // Looked up before the remove, so that the check below is about the channel that was open at
    // that moment.
    const int removed = channelOf(u"AAAAAA"_s);

    QSignalSpy pushableChanges(model.get(), &Model::pushableChanged);
    model->remove(u"AAAAAA"_s);
    EXPECT_FALSE(channels().isOpen(removed));
    EXPECT_FALSE(model->status().contains(u"AAAAAA"_s));
    EXPECT_FALSE(model->presence().contains(u"AAAAAA"_s));
    EXPECT_FALSE(model->pushable().contains(u"AAAAAA"_s));
    EXPECT_EQ(pushableChanges.size(), 1);
    // Answers the second question, which was asked while the person still existed. Storing the
    // result would bring back an entry for a removed code.
    calls().answer(u"has_push"_s, QJsonValue(true));
    EXPECT_FALSE(model->pushable().contains(u"AAAAAA"_s)) << "a late answer belongs to nobody";
    // The removed code was the target, so the first of the remaining people takes over, in the
    // store as well as in memory.
    EXPECT_EQ(model->hotkeyCode(), u"BBBBBB"_s);
    EXPECT_EQ(stored().value(u"hotkeyCode"_s).toString(), u"BBBBBB"_s);
    advance(1min);
    EXPECT_FALSE(model->status().contains(u"AAAAAA"_s)) << "nothing arrives for it later";
    // Three channels were opened at the start, one for each person; a fourth would mean that
    // something connected again.
    EXPECT_EQ(channels().opened(), 3) << "and it does not come back";
    QSignalSpy sends(model.get(), &Model::lastChanged);
    model->send(Pattern::all().front(), u"AAAAAA"_s);
    EXPECT_EQ(sends.size(), 0);

    model->remove(u"BBBBBB"_s);
    model->remove(u"CCCCCC"_s);
    EXPECT_FALSE(model->hotkeyCode());
    // An emptied list is stored as an empty array, while the target's entry is removed altogether.
    EXPECT_EQ(stored().value(u"people"_s).toByteArray(), "[]");
    EXPECT_FALSE(stored().contains(u"hotkeyCode"_s));
    EXPECT_EQ(model->connectionSummary(), u"No one added yet"_s);

    // Paired again, the code starts from nothing.
    const std::size_t questions = calls().callsTo(u"has_push"_s).size();
    model->add(u"AAAAAA"_s);
    EXPECT_EQ(model->status().value(u"AAAAAA"_s).kind, ConnectionState::Kind::connecting);
    EXPECT_EQ(model->presence(), (PresenceMaps{{u"AAAAAA"_s, {}}}));
    // The earlier "true" for this code must not come back: whether the partner can be pushed is
    // unknown again until it is asked.
    EXPECT_TRUE(model->pushable().isEmpty());
    EXPECT_EQ(calls().callsTo(u"has_push"_s).size(), questions) << "connecting asks nothing";
}

TEST_F(ModelTest, EachCodeSaysSinceWhenItHasBeenConnectedOrNot) {
    storePeople(R"([{"code":"AAAAAA"},{"code":"BBBBBB","name":"Anna"}])");
    model = device.start();
    const QDateTime start = device.clock();
    const auto lines = [&] { return connectionLines(*model, device.clock()); };
    QSignalSpy changes(model.get(), &ViewModel::statusChanged);

    advance(5min);
    // Still connecting after five minutes, and the time counts from the start, not from the latest
    // attempt.
    EXPECT_EQ(model->connectionStatus(u"AAAAAA"_s)->since, start);
    join({u"AAAAAA"_s});
    EXPECT_EQ(model->connectionStatus(u"AAAAAA"_s)->since, start.addSecs(5 * 60));
    advance(2h);
    // Anna has been connecting for 2 h 5 min, but that text shows no span. The lines use a
    // person's name if there is one, otherwise the code.
    EXPECT_EQ(lines(), (QStringList{u"Code AAAAAA: Connected for 2 h"_s, u"Anna: Connecting…"_s}));

    channels().fail(channelOf(u"AAAAAA"_s));
    const QDateTime lost = device.clock();
    advance(90s);
    // The retry changes the kind from offline to connecting but keeps both the moment of the loss
    // and its reason. That is why the line still says offline, with 90 s rounded down to 1 min.
    EXPECT_EQ(model->connectionStatus(u"AAAAAA"_s)->state.kind, ConnectionState::Kind::connecting)
        << "trying again meanwhile";
    EXPECT_EQ(model->connectionStatus(u"AAAAAA"_s)->since, lost) << "down since the loss";
    EXPECT_EQ(lines().front(), u"Code AAAAAA: Offline for 1 min · Can't reach the server"_s);
    // BBBBBB adds nothing to the count: it was already connecting when the spy was attached and
    // has stayed so.
    EXPECT_EQ(changes.size(), 3) << "joined, lost, trying again";
    EXPECT_FALSE(model->connectionStatus(u"CCCCCC"_s));
}

TEST_F(ModelTest, ACodeStoredTwiceGetsOneChannel) {
    storePeople(R"([{"code":"AAAAAA"},{"code":"AAAAAA"}])");
    model = device.start();
    EXPECT_EQ(channels().opened(), 1);
    join({u"AAAAAA"_s});
    EXPECT_TRUE(connected(*model, u"AAAAAA"_s));
}

TEST_F(ModelTest, OpenAtLoginShowsWhatTheSystemReports) {
    model = device.start();
    EXPECT_EQ(device.loginItem->registers, 1);

    // Removes the item behind the model's back, then lets the unregister fail. The text reports
    // the failure, while openAtLogin follows the status the system gives.
    device.loginItem->status = LoginItemStatus::notRegistered;
    device.loginItem->unregisterFailure = u"there is no autostart entry"_s;
    model->setOpenAtLogin(false);
    EXPECT_EQ(model->last(), u"Couldn't change Open at login: there is no autostart entry"_s);
    EXPECT_FALSE(model->openAtLogin());

    device.loginItem->statusAfterRegister = LoginItemStatus::requiresApproval;
    model->setOpenAtLogin(true);
    // Registering succeeded, but the system still waits for an approval. The switch must show off,
    // whatever the user asked for.
    EXPECT_FALSE(model->openAtLogin());
    EXPECT_EQ(model->last(), loginItemApprovalText());

    // A failing register returns before it touches the status, so the fake still reports
    // requiresApproval from the call before. That status decides the text, not the failure.
    device.loginItem->registerFailure = u"read-only folder"_s;
    model->setOpenAtLogin(true);
    EXPECT_EQ(model->last(), loginItemApprovalText()) << "the approval hint replaces the failure";
}

TEST_F(ModelTest, EveryWriteNotifiesAlsoWithAnUnchangedValue) {
    model = device.start();
    QSignalSpy glow(model.get(), &Model::glowChanged);
    QSignalSpy last(model.get(), &Model::lastChanged);
    QSignalSpy target(model.get(), &Model::hotkeyCodeChanged);
    // The glow is already false here. The setters don't compare with the old value, so code
    // connected to these signals has to cope with repeats.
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
    // Walking the meta object covers a property added later without a change here.
    const QMetaObject* meta = model->metaObject();
    // Every property from the view model on, past QObject's own.
    for (int i = ViewModel::staticMetaObject.propertyOffset(); i < meta->propertyCount(); ++i)
        EXPECT_FALSE(meta->property(i).isWritable()) << meta->property(i).name();
    // Qt answers a write to a read-only property with false, and the value must be the same
    // afterwards.
    EXPECT_FALSE(model->setProperty("glow", true));
    EXPECT_FALSE(model->glow());
}

// Heartbeats waiting to be felt are on disk from the moment they arrive: an app that ends
// before anyone is there feels them after its next start, and one that ends while the
// haptics play a pattern plays it again rather than never.
TEST_F(ModelTest, HeartbeatsWaitingToBeFeltOutliveTheApp) {
    const auto waiting = [this] {
        std::vector<QString> ids;
        for (const Pattern& pattern : model->pending())
            ids.push_back(pattern.id);
        return ids;
    };
    // Destroys the old model first, so that the new one reads what was left on disk. Each start
    // also creates a new touch input, so a finger rested earlier is unknown to the new model and
    // has to be rested again.
    const auto restart = [this] {
        model.reset();
        model = device.start();
    };
    storePeople(R"([{"code":"K7PQ2M"}])");
    model = device.start();
    join({u"K7PQ2M"_s});
    calls().answer(u"take_thumps"_s, QJsonDocument::fromJson(R"([
        {"id": 1, "pattern": "tap", "from_name": "Dad"},
        {"id": 2, "pattern": "r:0z5009", "from_name": "Dad"}])")
                                         .array());
    ASSERT_EQ(waiting(), (std::vector<QString>{u"tap"_s, u"r:0z5009"_s}));

    restart();
    // No batch has arrived in this run; the glow comes from the stored queue alone.
    EXPECT_TRUE(model->glow()) << "something is waiting";
    EXPECT_EQ(waiting(), (std::vector<QString>{u"tap"_s, u"r:0z5009"_s}));

    device.rest(1);
    QCoreApplication::processEvents();
    // One tick moves the first pattern out of the queue and into playing. It must stay on disk
    // meanwhile, which the restart after this shows.
    advance(device.timings.playback);
    ASSERT_EQ(waiting(), std::vector<QString>{u"r:0z5009"_s});
    restart();
    EXPECT_EQ(waiting(), (std::vector<QString>{u"tap"_s, u"r:0z5009"_s}))
        << "ended while the first one played: it comes again";

    device.rest(1);
    QCoreApplication::processEvents();
    advance(device.timings.playback * 2);
    EXPECT_TRUE(waiting().empty());
    // Gives the playing pattern time to end on the hand-moved clock, so its entry can leave the
    // store before the restart.
    advance(10s);
    restart();
    EXPECT_TRUE(waiting().empty()) << "each felt once";
    EXPECT_FALSE(model->glow());
    EXPECT_FALSE(stored().contains(u"waitingToBeFelt"_s));
}

TEST_F(ModelTest, RhythmsOfOnesOwnAreKeptAcrossStartsAndPlayedHereForACheck) {
    model = device.start();
    QSignalSpy rhythms(model.get(), &Model::rhythmsChanged);
    EXPECT_TRUE(model->keepRhythm(u"r:0090a9"_s, u"Ours"_s));
    // Refused because the id is a built-in pattern, not a rhythm code. The next one has a proper
    // code but a name that is nothing but a line break. Neither may signal, so the spy counts two
    // changes for four calls.
    EXPECT_FALSE(model->keepRhythm(u"tap"_s, u"Not a rhythm"_s));
    EXPECT_FALSE(model->keepRhythm(u"r:0a9"_s, u"\n"_s));
    EXPECT_TRUE(model->keepRhythm(u"r:0a9"_s, u"Knock"_s));
    EXPECT_EQ(rhythms.size(), 2);
    EXPECT_EQ(model->property("rhythms").toList().at(1).toMap(),
              (QVariantMap{
                  {u"id"_s, u"r:0a9"_s}, {u"emoji"_s, u"\U0001FAC0"_s}, {u"name"_s, u"Knock"_s}}));

    model.reset();
    model = device.start();
    // Rhythms come back in the order they were kept.
    EXPECT_EQ(model->keptRhythms(),
              (std::vector<KeptRhythm>{{u"r:0090a9"_s, u"Ours"_s}, {u"r:0a9"_s, u"Knock"_s}}));
    model->removeRhythm(u"r:0090a9"_s);
    model.reset();
    model = device.start();
    EXPECT_EQ(model->keptRhythms(), (std::vector<KeptRhythm>{{u"r:0a9"_s, u"Knock"_s}}));

    // Two taps of three bursts each, at once: nobody needs to rest a finger for a check.
    model->tryRhythm(u"r:0090a9"_s);
    model->tryRhythm(u"heartbeat"_s);
    EXPECT_TRUE(waitFor([&] { return *device.taps == 6; }));
    // The wait above ends as soon as the sixth tap arrives, so taps from a wrongly accepted
    // "heartbeat" would go unseen without this pause.
    spin(200);
    EXPECT_EQ(*device.taps, 6) << "only rhythm codes are tried";
    EXPECT_TRUE(model->pending().empty());
}
