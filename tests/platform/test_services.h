// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace thrumlet::testing {

// The value of a variable exported by a tests/services script; empty when the service is not
// running. When services are required, its absence fails the test, otherwise it skips.
QByteArray serviceVariable(const char* name);
bool servicesRequired();

// Runs a command to completion; true on exit status 0.
bool run(const QString& program, const QStringList& arguments);

} // namespace thrumlet::testing

#define THRUMLET_NEED_SERVICE(value, what)                                                         \
    do {                                                                                           \
        if ((value).isEmpty()) {                                                                   \
            if (::thrumlet::testing::servicesRequired())                                           \
                FAIL() << what << " is not available";                                             \
            GTEST_SKIP() << what << " is not available";                                           \
        }                                                                                          \
    } while (false)
