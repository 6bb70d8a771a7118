// SPDX-License-Identifier: MIT
#include "main/dispatch.h"

#include "interface/app_main.h"
#include "main/arguments.h"
#include "main/cli.h"
#include "main/log_output.h"
#include "main/self_test.h"
#include "model/model.h"
#include "platform/linux/linux_model_services.h"
#include "relay/log.h"

#include <QCoreApplication>
#include <cstdio>

namespace thrumlet {

namespace {

// The backend is read once per run, before anything connects.
RelayFactory backendRelays(const ConfigurationHome& home) {
    return networkRelays(BackendSettings::load(
        home.backendFile(), BackendSettings::defaults(),
        [](const QString& problem) { qCWarning(relayLog).noquote() << problem; }));
}

} // namespace

int dispatch(int argc, char** argv) {
    installLogOutput();
    const Invocation invocation = chooseInvocation(argumentList(argc, argv));
    const ConfigurationHome home = linuxConfigurationHome();
    const auto makeModel = [&home]() -> std::unique_ptr<QObject> {
        return std::make_unique<Model>(linuxModelServices(home, backendRelays(home)));
    };
    switch (invocation.mode) {
    case Invocation::Mode::selfTest:
        return selfTest() ? 0 : 1;
    case Invocation::Mode::listen: {
        QCoreApplication app(argc, argv);
        return runCli(invocation.code, std::nullopt, backendRelays(home));
    }
    case Invocation::Mode::send: {
        QCoreApplication app(argc, argv);
        return runCli(invocation.code, invocation.pattern, backendRelays(home));
    }
    case Invocation::Mode::help:
        std::fputs(qPrintable(usageText()), stdout);
        return 0;
    case Invocation::Mode::version:
        std::printf("thrumlet %s\n", THRUMLET_VERSION);
        return 0;
    case Invocation::Mode::snapshot:
        return runSnapshot(argc, argv, invocation.snapshotPath, invocation.dark, makeModel);
    case Invocation::Mode::app:
        return runDesktopApp(argc, argv, makeModel);
    }
    return 0;
}

} // namespace thrumlet
