// SPDX-License-Identifier: MIT
#include "main/dispatch.h"

#include "interface/app_main.h"
#include "main/arguments.h"
#include "main/cli.h"
#include "main/self_test.h"
#include "model/model.h"
#include "platform/linux/linux_model_services.h"

#include <QCoreApplication>
#include <cstdio>

namespace thrumlet {

namespace {

std::unique_ptr<QObject> makeModel() {
    return std::make_unique<Model>(linuxModelServices());
}

} // namespace

int dispatch(int argc, char** argv) {
    const Invocation invocation = chooseInvocation(argumentList(argc, argv));
    switch (invocation.mode) {
    case Invocation::Mode::selfTest:
        return selfTest() ? 0 : 1;
    case Invocation::Mode::listen: {
        QCoreApplication app(argc, argv);
        return runCli(invocation.code, std::nullopt);
    }
    case Invocation::Mode::send: {
        QCoreApplication app(argc, argv);
        return runCli(invocation.code, invocation.pattern);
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
