// SPDX-License-Identifier: MIT
// An opened invitation against real servers on loopback: nothing is saved until its server
// checked out, and then the person meets there.
#include "fake_services.h"
#include "local_server.h"
#include "model/model.h"
#include "scripted_backend.h"
#include "shell/invitation_prompt.h"

#include <QSettings>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;
using Stage = InvitationPrompt::Stage;

namespace {

// The device is set up on home, which makes it the default server, while elsewhere plays a server
// this computer has not met. Both run for real, so the waits allow for network round trips.
class InvitationPromptTest : public ::testing::Test {
protected:
    LocalServer home;
    LocalServer elsewhere;
    Device device;
    std::unique_ptr<Model> model;

    void SetUp() override {
        // A failed assertion here skips the test body but not TearDown, which then resets an empty
        // model.
        ASSERT_TRUE(home.running()) << home.output.toStdString();
        ASSERT_TRUE(elsewhere.running()) << elsewhere.output.toStdString();
        device.backend = home.settings();
        model = device.start();
    }
    void TearDown() override {
        // The model goes while the device and both servers still exist, and the event loop turns
        // once more after it.
        model.reset();
        spin(20);
    }

    // True as soon as the check has ended, whichever way it ended, so callers still have to look
    // at the stage.
    bool settle(InvitationPrompt& prompt) {
        return waitFor([&] { return prompt.stage() != Stage::checking; }, 10000);
    }
    // Looks at the stored preferences and not at the model, so a person who was written but is
    // missing from people() is noticed too.
    QString storedPeople() const {
        return QSettings(device.preferencesFile(), QSettings::IniFormat)
            .value(u"people"_s)
            .toString();
    }
};

} // namespace

TEST_F(InvitationPromptTest, JoinsOnTheLinksServerOnlyOnceItChecksOut) {
    const BackendSettings server = elsewhere.settings();
    InvitationPrompt prompt(*model, appJoinLink(u"K7PQ2M"_s, server));
    EXPECT_EQ(prompt.stage(), Stage::confirming);
    EXPECT_EQ(prompt.code(), u"K7PQ2M"_s);
    EXPECT_EQ(prompt.host(), QUrl(server.supabaseURL).authority());
    EXPECT_TRUE(prompt.newServer());
    EXPECT_TRUE(model->people().empty());

    // join() returns with the check still under way; the outcome arrives through the event loop.
    prompt.join();
    EXPECT_EQ(prompt.stage(), Stage::checking);
    ASSERT_TRUE(settle(prompt));
    ASSERT_EQ(prompt.stage(), Stage::joined) << prompt.message().toStdString();
    ASSERT_EQ(model->people().size(), 1u);
    // The person carries the address and key of their own server, since it is not the default one.
    EXPECT_EQ(model->people().front().backend,
              (PersonBackend{server.supabaseURL, server.supabaseKey}));
    EXPECT_EQ(model->people().front().mine, false);
    // Joined means that the person is saved. The connection comes up afterwards and needs its own
    // wait.
    EXPECT_TRUE(waitFor([&] { return model->status().value(u"K7PQ2M"_s).isConnected(); }, 10000));

    // The same code again changes nothing, and says so.
    InvitationPrompt again(*model, appJoinLink(u"K7PQ2M"_s, server));
    EXPECT_EQ(again.stage(), Stage::alreadyPaired);
    EXPECT_FALSE(again.newServer()) << "this computer meets there now";
    // Joining from this stage does nothing: there is no check to wait for, so the stage is read at
    // once.
    again.join();
    EXPECT_EQ(again.stage(), Stage::alreadyPaired);
    EXPECT_EQ(model->people().size(), 1u);
}

TEST_F(InvitationPromptTest, AServerThatDoesNotCheckOutSavesNothingAndSaysWhy) {
    const BackendSettings wrongKey{elsewhere.settings().supabaseURL, u"not-the-key"_s};
    const BackendSettings nobody{u"http://127.0.0.1:9"_s, u"k"_s};
    const struct {
        BackendSettings backend;
        QString message;
    } cases[] = {
        {wrongKey, u"The server refused the key."_s},
        {nobody, u"Can't reach the server at 127.0.0.1:9."_s},
    };
    // Both cases use the same code, which works because a failed check leaves nobody behind to
    // make the next one already paired.
    for (const auto& [backend, message] : cases) {
        InvitationPrompt prompt(*model, appJoinLink(u"K7PQ2M"_s, backend));
        prompt.join();
        ASSERT_TRUE(settle(prompt));
        EXPECT_EQ(prompt.stage(), Stage::serverProblem);
        EXPECT_EQ(prompt.message(), message);
        EXPECT_TRUE(model->people().empty());
        EXPECT_TRUE(storedPeople().isEmpty());
    }

    // The home server is the default: known here, and a person on it follows the default.
    InvitationPrompt onHome(*model, home.settings().supabaseURL + u"/join/X3RT9A?key="_s +
                                        home.settings().supabaseKey);
    EXPECT_FALSE(onHome.newServer());
    // Even the known default server goes through the check before the person is saved.
    onHome.join();
    ASSERT_TRUE(settle(onHome));
    EXPECT_EQ(onHome.stage(), Stage::joined) << onHome.message().toStdString();
    ASSERT_EQ(model->people().size(), 1u);
    // No backend of their own is stored, unlike the person on the other server above, so a later
    // change of the default takes them along.
    EXPECT_FALSE(model->people().front().backend);
}

TEST_F(InvitationPromptTest, ALinkThatCannotBeUsedIsRefusedBeforeAnything) {
    // Code, address and key have the usual form; the extra ca field is what gets the link refused.
    InvitationPrompt prompt(*model,
                            u"thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fa.org&key=k&ca=%2Fx"_s);
    EXPECT_EQ(prompt.stage(), Stage::refused);
    EXPECT_EQ(prompt.message(), linkRefusalText(LinkRefusal::unknownField));
    // A refused prompt cannot be joined: no check starts and the stage stays.
    prompt.join();
    EXPECT_EQ(prompt.stage(), Stage::refused);
    EXPECT_TRUE(model->people().empty());
}
