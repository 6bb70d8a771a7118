// SPDX-License-Identifier: MIT
#include "gui_application.h"

#include <QGuiApplication>

// Creates the QGuiApplication once, behind a static pointer, and never deletes it.
void ensureApp() {
    static int argc = 1;
    static char name[] = "gui_test";
    static char* argv[] = {name};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    Q_UNUSED(app);
}
