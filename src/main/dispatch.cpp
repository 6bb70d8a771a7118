// SPDX-License-Identifier: MIT
#include "main/dispatch.h"

#include "main/arguments.h"
#include "main/backend_command.h"
#include "main/cli.h"
#include "main/log_output.h"
#include "main/self_test.h"
#include "model/model.h"
#include "model/preferences.h"
#include "model/presence_rules.h"
#include "platform/linux/app_instance.h"
#include "platform/linux/connectivity_watch.h"
#include "platform/linux/linux_model_services.h"
#include "platform/linux/machine_name.h"
#include "platform/linux/portal_color_scheme.h"
#include "relay/console.h"
#include "relay/log.h"
#include "shell/app_main.h"

#include <QCoreApplication>
#include <cstdio>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// The backend is read once per run, before anything connects.
BackendSettings backendSettings(const ConfigurationHome& home) {
    // A problem in the file becomes a warning and does not end the run; load returns settings all
    // the same.
    return BackendSettings::load(
        home.backendFile(), BackendSettings::defaults(),
        [](const QString& problem) { qCWarning(relayLog).noquote() << problem; });
}

// On a computer where the app has run, the command line is that computer: its identity and
// name, and it reads the mailbox without marking anything, since the app is what feels.
// Elsewhere it is a terminal of its own with a fixed identity, whose mailbox it acknowledges.
int runCommandLine(const ConfigurationHome& home, const QString& code,
                   const std::optional<QString>& send) {
    const std::optional<QString> device = Preferences(home.preferencesFile()).existingDeviceID();
    const CliIdentity identity =
        device ? CliIdentity{*device,
                             ownName(linuxMachineName()->userVisibleName(),
                                     QCoreApplication::translate("thrumlet::Model", "Computer"))}
               : CliIdentity::terminal(send.has_value());
    const MailboxReading reading =
        device ? MailboxReading::observing : MailboxReading::acknowledging;
    // Runs the event loop, so the calling case in dispatch has to create its QCoreApplication
    // first.
    return runCli(code, send, relaysFollowingConnectivity(networkRelays({}, reading)), identity,
                  backendSettings(home));
}

// Returns an object for the caller to hold when this run is to be the app, and leaves exitStatus
// alone. Null means the run should end: with 0 when another instance took the invitation, with 1
// when the place is held and nothing could be handed over.
std::unique_ptr<QObject> claimInstance(const ConfigurationHome& home,
                                       const std::optional<QString>& invitation, int& exitStatus) {
    auto instance = std::make_unique<AppInstance>(home.directory());
    switch (instance->claim(invitation)) {
    case AppInstance::Claim::owner:
        return instance;
    case AppInstance::Claim::handedOver:
        exitStatus = 0;
        return nullptr;
    case AppInstance::Claim::heldElsewhere:
        break;
    }
    exitStatus = 1;
    return nullptr;
}

} // namespace

// The mode is chosen before any application object exists, because the modes differ in what they
// need: the self-test, help and version do without one, the command-line modes create a
// QCoreApplication, and the snapshot and the desktop app are handed argc and argv.
int dispatch(int argc, char** argv) {
    // Comes first, so that warnings logged while settings are read already go through it.
    installLogOutput();
    const Invocation invocation = chooseInvocation(argumentList(argc, argv));
    const ConfigurationHome home = linuxConfigurationHome();
    // Only a recipe: services are set up and the backend file is read when it is called, so the
    // other modes pay nothing for it. It refers to home, which outlives the runDesktopApp call.
    const auto makeModel = [&home]() -> std::unique_ptr<ViewModel> {
        ModelServices services =
            linuxModelServices(home, relaysFollowingConnectivity(networkRelays()));
        services.backend = backendSettings(home);
        return std::make_unique<Model>(std::move(services));
    };
    // Has no default case, so that the compiler can warn when a Mode is added without being
    // handled.
    switch (invocation.mode) {
    case Invocation::Mode::selfTest:
        return selfTest() ? 0 : 1;
    case Invocation::Mode::listen: {
        QCoreApplication app(argc, argv);
        // No pattern means listening until the process is killed.
        return runCommandLine(home, invocation.code, std::nullopt);
    }
    case Invocation::Mode::send: {
        QCoreApplication app(argc, argv);
        return runCommandLine(home, invocation.code, invocation.pattern);
    }
    case Invocation::Mode::backend: {
        QCoreApplication app(argc, argv);
        return runBackendCommand(invocation.backendArguments, home.backendFile());
    }
    case Invocation::Mode::help:
        std::fputs(qPrintable(usageText()), stdout);
        return 0;
    case Invocation::Mode::version:
        std::printf("thrumlet %s\n", THRUMLET_VERSION);
        return 0;
    case Invocation::Mode::quickSend:
    case Invocation::Mode::open: {
        QCoreApplication app(argc, argv);
        // nullopt asks the running app for its window, a number for that shortcut's heartbeat.
        if (invocation.mode == Invocation::Mode::open)
            return askRunningApp(home.directory(), std::nullopt);
        // chooseInvocation leaves -1 for anything but one digit, so "--quick-send 12" ends here
        // before the running app is asked.
        if (invocation.shortcut < 0) {
            printLine(u"--quick-send takes a number from 0 to 9"_s);
            return 1;
        }
        return askRunningApp(home.directory(), invocation.shortcut);
    }
    case Invocation::Mode::snapshot:
        return runSnapshot(argc, argv, invocation.snapshotPath, invocation.dark);
    case Invocation::Mode::app:
    case Invocation::Mode::join: {
        // Used twice: claimInstance offers the link to an app already running, and the last
        // argument below carries it into this run if it becomes the app. A plain start has nullopt
        // for the first and an empty string for the second.
        const std::optional<QString> invitation = invocation.mode == Invocation::Mode::join
                                                      ? std::optional(invocation.link)
                                                      : std::nullopt;
        // The claim is passed as a function, so it is made when runDesktopApp calls it and not
        // before.
        return runDesktopApp(
            argc, argv, makeModel,
            [&](int& exitStatus) { return claimInstance(home, invitation, exitStatus); },
            {[] { return portalColorScheme(); }, home.updatesFile(),
             invitation.value_or(QString())});
    }
    }
    // Every case above returns; this line serves only a value outside the enum.
    return 0;
}

} // namespace thrumlet
