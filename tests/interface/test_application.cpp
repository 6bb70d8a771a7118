// SPDX-License-Identifier: MIT
#include <QApplication>

// QApplication rather than QGuiApplication: QtTest's mouse helpers expect it when widgets are
// linked.
void ensureApp() {
    static int argc = 1;
    static char name[] = "interface_test";
    static char* argv[] = {name};
    static QApplication* app = new QApplication(argc, argv);
    Q_UNUSED(app);
}
