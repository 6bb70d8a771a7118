#include "main/dispatch.h"

#include "main/arguments.h"
#include "main/cli.h"
#include "main/headless_app.h"
#include "main/self_test.h"

#include <QCoreApplication>

namespace thrumlet {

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
    case Invocation::Mode::snapshot:
        // The snapshot renderer is not part of this executable yet.
        return 0;
    case Invocation::Mode::app:
        return runHeadlessApp(argc, argv);
    }
    return 0;
}

} // namespace thrumlet
