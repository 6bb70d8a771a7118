// SPDX-License-Identifier: MIT
// The check of the server new codes meet on, against real servers on loopback: a first start
// without a usable server says why and what to do, until the server answers.
#include "fake_services.h"
#include "fault_proxy.h"
#include "local_server.h"
#include "model/model.h"
#include "patience.h"
#include "scripted_backend.h"
#include "server_process.h"
#include "shell/server_check.h"
#include "test_ca.h"

#include <gtest/gtest.h>

using namespace thrumlet;
using namespace thrumlet::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString whatToDo =
    u" To pair, open an invitation link, or choose a server with thrumlet --backend."_s;

class ServerCheckTest : public ::testing::Test {
protected:
    LocalServer home;
    Device device;
    std::unique_ptr<Model> model;
    std::unique_ptr<ServerCheck> check;

    void SetUp() override { ASSERT_TRUE(home.running()) << home.output.toStdString(); }
    void TearDown() override {
        check.reset();
        model.reset();
        spin(20);
    }
    void startOn(const BackendSettings& backend) {
        device.backend = backend;
        model = device.start();
        check = std::make_unique<ServerCheck>(*model, ServerCheck::Timing{patient(1000ms), 200ms});
        check->start();
    }
    bool problemBecomes(const QString& text) {
        return waitFor([&] { return model->serverProblem() == text; }, 10000);
    }
};

} // namespace

TEST_F(ServerCheckTest, SaysWhatIsWrongInWordsAndWhatToDo) {
    const server::TestCa ca;
    const server::CertificateFiles leaf = ca.issue("localhost", "DNS:localhost,IP:127.0.0.1");
    const QTemporaryDir data;
    const server::ServerProcess tls({"--data", data.filePath(u"tls"_s).toStdString(), "--tls-cert",
                                     leaf.chain, "--tls-key", leaf.key});
    const QString tlsUrl = u"https://localhost:%1"_s.arg(tls.port());
    const QString key = home.settings().supabaseKey;
    const struct {
        BackendSettings backend;
        QString problem;
    } cases[] = {
        {{u"http://127.0.0.1:9"_s, u"k"_s}, u"Can't reach the server at 127.0.0.1:9."_s},
        {{home.settings().supabaseURL, u"not-the-key"_s}, u"The server refused the key."_s},
        {{tlsUrl, key}, u"The server's certificate is not trusted."_s},
        // The CA that backend.conf names is trusted here as everywhere.
        {{tlsUrl, key, QString::fromStdString(ca.certificate())}, {}},
        {home.settings(), {}},
    };
    for (const auto& [backend, problem] : cases) {
        SCOPED_TRACE(backend.supabaseURL.toStdString() + ' ' + backend.supabaseKey.toStdString());
        startOn(backend);
        EXPECT_TRUE(problemBecomes(problem.isEmpty() ? QString() : problem + whatToDo))
            << model->serverProblem().toStdString();
        TearDown();
    }
}

// Nothing answers at first, as when the app starts before its server; then the server does.
TEST_F(ServerCheckTest, TheProblemGoesOnceTheServerAnswers) {
    FaultProxy path(quint16(QUrl(home.settings().supabaseURL).port()));
    path.blackhole();
    const QString url = u"http://127.0.0.1:%1"_s.arg(path.port());
    startOn({url, home.settings().supabaseKey});
    ASSERT_TRUE(
        problemBecomes(u"Can't reach the server at 127.0.0.1:%1."_s.arg(path.port()) + whatToDo))
        << model->serverProblem().toStdString();
    path.pass();
    EXPECT_TRUE(problemBecomes({})) << model->serverProblem().toStdString();
}

// A computer whose people all meet elsewhere has no use for the default server, until a code
// lives there.
TEST_F(ServerCheckTest, TheProblemMattersOnlyWhileSomeoneMeetsThereOrNobodyIsPaired) {
    startOn({u"http://127.0.0.1:9"_s, u"k"_s});
    ASSERT_TRUE(problemBecomes(u"Can't reach the server at 127.0.0.1:9."_s + whatToDo));
    ASSERT_TRUE(model->joinInvitation(u"AWAY42"_s, home.settings()));
    EXPECT_TRUE(problemBecomes({}));
    model->add(u"HOME42"_s);
    EXPECT_TRUE(problemBecomes(u"Can't reach the server at 127.0.0.1:9."_s + whatToDo));
    model->remove(u"HOME42"_s);
    EXPECT_TRUE(problemBecomes({}));
}
