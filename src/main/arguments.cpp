// SPDX-License-Identifier: MIT
#include "main/arguments.h"

namespace thrumlet {

using namespace Qt::StringLiterals;

Invocation chooseInvocation(const QStringList& args) {
    Invocation invocation;
    const qsizetype snapshot = args.indexOf(u"--snapshot"_s);
    if (snapshot >= 0 && snapshot + 1 < args.size()) {
        invocation.mode = Invocation::Mode::snapshot;
        invocation.snapshotPath = args[snapshot + 1];
        invocation.dark = args.contains(u"--dark"_s);
        return invocation;
    }
    if (args.contains(u"--selftest"_s)) {
        invocation.mode = Invocation::Mode::selfTest;
        return invocation;
    }
    const qsizetype listen = args.indexOf(u"--listen"_s);
    if (listen >= 0 && listen + 1 < args.size()) {
        invocation.mode = Invocation::Mode::listen;
        invocation.code = args[listen + 1];
        return invocation;
    }
    const qsizetype send = args.indexOf(u"--send"_s);
    if (send >= 0 && send + 2 < args.size()) {
        invocation.mode = Invocation::Mode::send;
        invocation.code = args[send + 1];
        invocation.pattern = args[send + 2];
        return invocation;
    }
    const qsizetype quickSend = args.indexOf(u"--quick-send"_s);
    if (quickSend >= 0 && quickSend + 1 < args.size()) {
        invocation.mode = Invocation::Mode::quickSend;
        const QString& n = args[quickSend + 1];
        if (n.size() == 1 && n[0] >= u'0' && n[0] <= u'9')
            invocation.shortcut = n[0].digitValue();
        return invocation;
    }
    if (args.contains(u"--open"_s)) {
        invocation.mode = Invocation::Mode::open;
        return invocation;
    }
    if (const qsizetype backend = args.indexOf(u"--backend"_s); backend >= 0) {
        invocation.mode = Invocation::Mode::backend;
        invocation.backendArguments = args.mid(backend + 1);
        return invocation;
    }
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        invocation.mode = Invocation::Mode::help;
        return invocation;
    }
    if (args.contains(u"--version"_s))
        invocation.mode = Invocation::Mode::version;
    return invocation;
}

QString usageText() {
    return uR"(Usage: thrumlet [option]

Feel each other's presence from a distance. Without an option, starts the desktop app: a
heart in the system tray (or the Thrumlet window on a desktop without a tray).

  --listen CODE           join a pairing code and print status, presence and heartbeats
  --send CODE PATTERN     send one heartbeat; exit status 0 once the server stored it
  --quick-send N          have the running app send a heartbeat as Ctrl+Alt+T (N = 0) or
                          Ctrl+Alt+N (1 to 9) would; for a shortcut of the desktop's own
  --open                  show the running app's window
  --backend [URL [KEY] [--ca FILE]]
                          show the backend in use; with URL, try that backend (KEY: its
                          publishable key, FILE: a private CA to trust) and save it
  --selftest              check the built-in logic and print "selftest ok"
  --snapshot FILE [--dark]
                          draw the menu window with sample people into a PNG file
  --help                  show this text
  --version               show the version
)"_s;
}

QStringList argumentList(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

} // namespace thrumlet
