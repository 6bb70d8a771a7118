// SPDX-License-Identifier: MIT
#include "test_services.h"

#include <QProcess>

namespace thrumlet::testing {

// Tells tests through environment variables whether a service is there and whether it must be, and
// runs commands for them.
QByteArray serviceVariable(const char* name) {
    return qgetenv(name);
}

bool servicesRequired() {
    return qgetenv("THRUMLET_TEST_SERVICES_REQUIRED") == "1";
}

bool run(const QString& program, const QStringList& arguments) {
    // A program that cannot start or that crashes gives a negative code, which counts as false
    // too.
    return QProcess::execute(program, arguments) == 0;
}

} // namespace thrumlet::testing
