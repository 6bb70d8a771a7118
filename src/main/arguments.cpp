// SPDX-License-Identifier: MIT
#include "main/arguments.h"

#include "relay/invitation_link.h"

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// One option: where its operands start, how many it needs (`rest`: all that follow), and what
// they fill in.
struct OptionRule {
    QStringView flag;
    qsizetype operands;
    Invocation::Mode mode;
    // Gets just the rule's own operands, or everything after the flag for `rest`. args is the
    // whole command line, program path included.
    void (*fill)(Invocation&, const QStringList& operands, const QStringList& args);
};

// Negative, so it cannot be mistaken for a real count; 0 already means an option without operands.
constexpr qsizetype rest = -1;

// For options whose mode says it all. chooseInvocation calls fill without a null check, so every
// rule needs a function.
void nothing(Invocation&, const QStringList&, const QStringList&) {}

// Checked in order; the first whose flag is present with enough operands wins.
const OptionRule rules[] = {
    {u"--snapshot", 1, Invocation::Mode::snapshot,
     [](Invocation& i, const QStringList& operands, const QStringList& args) {
         i.snapshotPath = operands[0];
         // Searched in the whole command line, so "--dark" may also stand before "--snapshot".
         i.dark = args.contains(u"--dark"_s);
     }},
    {u"--selftest", 0, Invocation::Mode::selfTest, nothing},
    {u"--listen", 1, Invocation::Mode::listen,
     [](Invocation& i, const QStringList& operands, const QStringList&) { i.code = operands[0]; }},
    {u"--send", 2, Invocation::Mode::send,
     [](Invocation& i, const QStringList& operands, const QStringList&) {
         i.code = operands[0];
         i.pattern = operands[1];
     }},
    {u"--quick-send", 1, Invocation::Mode::quickSend,
     [](Invocation& i, const QStringList& operands, const QStringList&) {
         const QString& n = operands[0];
         // Only a single ASCII digit counts: "7" gives 7, while "12", "-1" or a digit of another
         // script leaves shortcut at -1, which dispatch reports as an error.
         if (n.size() == 1 && n[0] >= u'0' && n[0] <= u'9')
             i.shortcut = n[0].digitValue();
     }},
    {u"--open", 0, Invocation::Mode::open, nothing},
    {u"--backend", rest, Invocation::Mode::backend,
     [](Invocation& i, const QStringList& operands, const QStringList&) {
         // Kept as given; parseBackendArguments reads them later, when the settings in use are
         // known.
         i.backendArguments = operands;
     }},
    {u"--join", 1, Invocation::Mode::join,
     [](Invocation& i, const QStringList& operands, const QStringList&) { i.link = operands[0]; }},
    {u"--help", 0, Invocation::Mode::help, nothing},
    {u"-h", 0, Invocation::Mode::help, nothing},
    {u"--version", 0, Invocation::Mode::version, nothing},
};

} // namespace

// The order of the table decides, not the order on the command line: "--open --selftest" runs the
// self-test.
Invocation chooseInvocation(const QStringList& args) {
    Invocation invocation;
    for (const OptionRule& rule : rules) {
        const qsizetype at = args.indexOf(rule.flag);
        if (at < 0)
            continue;
        const QStringList following = args.mid(at + 1);
        // "--send CODE" has one operand where two are needed, so the rule is skipped. With no
        // other flag present, the mode stays app.
        if (rule.operands != rest && following.size() < rule.operands)
            continue;
        invocation.mode = rule.mode;
        // Extra arguments are cut off: for "--listen CODE more", fill sees only CODE. The size
        // check above keeps first() and the indexing in the fill functions within range.
        rule.fill(invocation, rule.operands == rest ? following : following.first(rule.operands),
                  args);
        return invocation;
    }
    // As the desktop hands one over.
    if (args.size() == 2 && looksLikeLink(args[1])) {
        // Two arguments are the program path and the link. A bare link followed by anything else
        // is not taken as an invitation.
        invocation.mode = Invocation::Mode::join;
        invocation.link = args[1];
    }
    return invocation;
}

// Nothing ties this text to the rules table, so an option added there needs its line here too.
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
  --join LINK             show what an invitation link (thrumlet://join/… or
                          https://…/join/…) would do, in the running app or a new one;
                          a link given alone does the same
  --selftest              check the built-in logic and print "selftest ok"
  --snapshot FILE [--dark]
                          draw the menu window with sample people into a PNG file
  --help                  show this text
  --version               show the version
)"_s;
}

// Works from argc and argv because dispatch chooses the mode before it creates a QCoreApplication.
QStringList argumentList(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

} // namespace thrumlet
