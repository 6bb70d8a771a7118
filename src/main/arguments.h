// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace thrumlet {

// What one run of the program does, as chosen from its arguments.
struct Invocation {
    enum class Mode {
        snapshot,
        selfTest,
        listen,
        send,
        quickSend,
        open,
        backend,
        join,
        help,
        version,
        app
    };

    Mode mode = Mode::app;
    QString snapshotPath;
    bool dark = false;
    QString code;
    QString pattern;
    // 0 to 9 for "--quick-send"; -1 when its argument is anything else.
    int shortcut = -1;
    // Everything after "--backend".
    QStringList backendArguments;
    // The invitation link of "--join", or the one link given alone.
    QString link;

    friend bool operator==(const Invocation&, const Invocation&) = default;
};

// The first matching rule wins: "--snapshot" path, "--selftest", "--listen" code, "--send"
// code pattern, "--quick-send" n, "--open", "--backend" [...], "--join" link or a link alone
// (as the desktop hands one over), "--help" or "-h", "--version", else the desktop app. An
// option missing its arguments is passed over.
Invocation chooseInvocation(const QStringList& args);

// What "--help" prints: every option, one line each. The manual page is made from it.
QString usageText();

// The process arguments, program path first.
QStringList argumentList(int argc, char** argv);

} // namespace thrumlet
