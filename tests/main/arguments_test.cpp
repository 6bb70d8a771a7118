// SPDX-License-Identifier: MIT
#include "main/arguments.h"
#include "main/cli.h"

#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;
using Mode = Invocation::Mode;

namespace {

// Checks how a command line is turned into a single Invocation and how a presence map is written
// as text. The builders start from make, which sets the mode with an optional code and pattern,
// and then fill the fields one mode needs, leaving the rest at their defaults. The two larger
// tests run tables of cases, where each row pairs an input with the exact result.
Invocation make(Mode mode, QString code = {}, QString pattern = {}) {
    Invocation invocation;
    invocation.mode = mode;
    invocation.code = std::move(code);
    invocation.pattern = std::move(pattern);
    return invocation;
}

Invocation snapshot(QString path, bool dark) {
    Invocation invocation = make(Mode::snapshot);
    invocation.snapshotPath = std::move(path);
    invocation.dark = dark;
    return invocation;
}

Invocation quickSend(int shortcut) {
    Invocation invocation = make(Mode::quickSend);
    // The numbers 0 to 9 are kept. Both "10" and "x" become -1 while the mode stays quickSend, so
    // a bad number is told apart from a missing one, which matches no rule.
    invocation.shortcut = shortcut;
    return invocation;
}

Invocation backend(QStringList arguments) {
    Invocation invocation = make(Mode::backend);
    // These are the arguments that follow --backend, in their order. An empty list is still a
    // backend invocation.
    invocation.backendArguments = std::move(arguments);
    return invocation;
}

Invocation join(QString link) {
    Invocation invocation = make(Mode::join);
    invocation.link = std::move(link);
    return invocation;
}

} // namespace

TEST(ChooseInvocation, ALinkAloneOrAfterJoinOpensTheInvitation) {
    // The link is expected back whole with its percent escapes untouched, so decoding is not the
    // job of chooseInvocation.
    const QString link = u"thrumlet://join/K7PQ2M?backend=https%3A%2F%2Fa.org&key=k"_s;
    EXPECT_EQ(chooseInvocation({u"thrumlet"_s, link}), join(link));
    // After --join the next word is taken as it is, even one that would not count as a link on its
    // own.
    EXPECT_EQ(chooseInvocation({u"thrumlet"_s, u"--join"_s, u"anything"_s}), join(u"anything"_s));
    EXPECT_EQ(chooseInvocation({u"thrumlet"_s, u"https://a.org/join/K7PQ2M"_s}),
              join(u"https://a.org/join/K7PQ2M"_s));
    // The desktop's %u is empty without a link; a bare word is no link.
    EXPECT_EQ(chooseInvocation({u"thrumlet"_s, u"K7PQ2M"_s}), Invocation{});
    EXPECT_EQ(chooseInvocation({u"thrumlet"_s, u"--join"_s}), Invocation{});
    // An explicit --listen comes before the search for a link, so the link is taken as its code.
    EXPECT_EQ(chooseInvocation({u"thrumlet"_s, u"--listen"_s, link}), make(Mode::listen, link));
}

TEST(ChooseInvocation, FirstMatchingRuleWins) {
    struct Case {
        QStringList args;
        Invocation expected;
    };
    // Rules are tried in a fixed order, whatever the order of the arguments: snapshot, self test,
    // listen, send, then quick send. A rule whose value is missing does not match and the search
    // goes on, so "--selftest --snapshot a.png" takes a snapshot, but without the path it runs the
    // self test. An empty string after --listen still counts as a value. Empty braces as the
    // expected result stand for the default Invocation, when no rule matched.
    const Case cases[] = {
        {{u"thrumlet"_s}, {}},
        {{u"thrumlet"_s, u"--snapshot"_s, u"/tmp/a.png"_s}, snapshot(u"/tmp/a.png"_s, false)},
        {{u"thrumlet"_s, u"--dark"_s, u"--selftest"_s, u"--snapshot"_s, u"a.png"_s},
         snapshot(u"a.png"_s, true)},
        {{u"thrumlet"_s, u"--selftest"_s, u"--snapshot"_s}, make(Mode::selfTest)},
        {{u"thrumlet"_s, u"--listen"_s, u"ABC123"_s, u"--selftest"_s}, make(Mode::selfTest)},
        {{u"thrumlet"_s, u"--listen"_s, u"ABC123"_s, u"--send"_s, u"ABC123"_s, u"tap"_s},
         make(Mode::listen, u"ABC123"_s)},
        {{u"thrumlet"_s, u"--listen"_s, u""_s}, make(Mode::listen, u""_s)},
        {{u"thrumlet"_s, u"--send"_s, u"abc123"_s, u"tap"_s},
         make(Mode::send, u"abc123"_s, u"tap"_s)},
        {{u"thrumlet"_s, u"--send"_s, u"abc123"_s, u"--listen"_s},
         make(Mode::send, u"abc123"_s, u"--listen"_s)},
        {{u"thrumlet"_s, u"--send"_s, u"ABC123"_s}, {}},
        {{u"thrumlet"_s, u"--listen"_s}, {}},
        {{u"thrumlet"_s, u"--SELFTEST"_s, u"-listen"_s, u"X"_s}, {}},
        {{u"thrumlet"_s, u"--quick-send"_s, u"0"_s}, quickSend(0)},
        {{u"thrumlet"_s, u"--open"_s, u"--quick-send"_s, u"9"_s}, quickSend(9)},
        {{u"thrumlet"_s, u"--quick-send"_s, u"10"_s}, quickSend(-1)},
        {{u"thrumlet"_s, u"--quick-send"_s, u"x"_s}, quickSend(-1)},
        {{u"thrumlet"_s, u"--quick-send"_s}, {}},
        {{u"thrumlet"_s, u"--send"_s, u"abc123"_s, u"tap"_s, u"--quick-send"_s, u"1"_s},
         make(Mode::send, u"abc123"_s, u"tap"_s)},
        {{u"thrumlet"_s, u"--open"_s}, make(Mode::open)},
        {{u"thrumlet"_s, u"--backend"_s}, backend({})},
        {{u"thrumlet"_s, u"--help"_s, u"--backend"_s, u"https://x.example"_s, u"--ca"_s, u"c"_s},
         backend({u"https://x.example"_s, u"--ca"_s, u"c"_s})},
        {{u"thrumlet"_s, u"--backend"_s, u"--open"_s}, make(Mode::open)},
        // The program path takes part in the search like any argument.
        {{u"--selftest"_s}, make(Mode::selfTest)},
        {{u"thrumlet"_s, u"--help"_s}, make(Mode::help)},
        {{u"thrumlet"_s, u"-h"_s, u"--version"_s}, make(Mode::help)},
        {{u"thrumlet"_s, u"--version"_s}, make(Mode::version)},
        {{u"thrumlet"_s, u"--help"_s, u"--selftest"_s}, make(Mode::selfTest)},
    };
    // The joined arguments are printed on failure, since the loop would not otherwise show which
    // row failed.
    for (const Case& c : cases)
        EXPECT_EQ(chooseInvocation(c.args), c.expected) << c.args.join(u' ').toStdString();
}

TEST(RenderPresence, QuotesKeysAndSummaries) {
    struct Case {
        PresenceMap presence;
        QString expected;
    };
    // Each meta is written as name=state, with "?" for a missing half: one with only the state
    // away and one with only the name Air give "?=away" and "Air=?". The inner keys, such as "1"
    // and "2", do not appear. Quotes and backslashes are escaped in keys and summaries alike, and
    // an empty map is written [:] rather than [].
    const Case cases[] = {
        {{}, u"[:]"_s},
        {{{u"cli-listener"_s, {{u"r"_s, {{u"name"_s, u"Terminal"_s}, {u"state"_s, u"active"_s}}}}},
          {u"cli-sender"_s, {{u"r"_s, {{u"name"_s, u"Terminal"_s}, {u"state"_s, u"active"_s}}}}}},
         u"[\"cli-listener\": [\"Terminal=active\"], \"cli-sender\": [\"Terminal=active\"]]"_s},
        {{{u"A"_s, {{u"1"_s, {{u"state"_s, u"away"_s}}}, {u"2"_s, {{u"name"_s, u"Air"_s}}}}}},
         u"[\"A\": [\"?=away\", \"Air=?\"]]"_s},
        {{{u"say \"hi\""_s, {{u""_s, {{u"name"_s, u"back\\slash"_s}, {u"state"_s, u"x"_s}}}}}},
         u"[\"say \\\"hi\\\"\": [\"back\\\\slash=x\"]]"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderPresence(c.presence), c.expected);
}
