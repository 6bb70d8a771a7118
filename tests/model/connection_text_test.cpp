// SPDX-License-Identifier: MIT
#include "model/connection_text.h"

#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

TEST(ConnectionText, OneTextPerState) {
    using Kind = ConnectionState::Kind;
    struct Case {
        ConnectionState state;
        QString text;
    };
    // The second member of a failed join goes behind the prefix unparsed: the JSON keeps its
    // braces and quotes, and an empty reason leaves "Join failed: " with its trailing space.
    const Case cases[] = {
        {{Kind::notPaired}, u"Not paired"_s},
        {{Kind::connecting}, u"Connecting\u2026"_s},
        {{Kind::connected}, u"Connected"_s},
        {{Kind::offline}, u"Offline, retrying\u2026"_s},
        {{Kind::joinFailed, u"{\"reason\":\"unmatched topic\"}"_s},
         u"Join failed: {\"reason\":\"unmatched topic\"}"_s},
        {{Kind::joinFailed, u"?"_s}, u"Join failed: ?"_s},
        {{Kind::joinFailed}, u"Join failed: "_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(connectionText(c.state), c.text) << c.text.toStdString();
}

TEST(ConnectionText, SpansRoundDownToTheirUnit) {
    using namespace std::chrono_literals;
    struct Case {
        std::chrono::seconds span;
        QString text;
    };
    // The rows sit on both sides of each change of unit. Below 60 s the text is empty; 3599 s is
    // 59.98 minutes and gives 59. Hours run on until 48, so 47 h 59 min is "47 h" and not "1 d",
    // and days have no larger unit above them.
    const Case cases[] = {
        {0s, {}},          {59s, {}},
        {60s, u"1 min"_s}, {3599s, u"59 min"_s},
        {3600s, u"1 h"_s}, {47h + 59min, u"47 h"_s},
        {48h, u"2 d"_s},   {24h * 400, u"400 d"_s},
    };
    // The seconds are printed because two rows expect the same empty text.
    for (const Case& c : cases)
        EXPECT_EQ(spanText(c.span), c.text) << c.span.count();
}

TEST(ConnectionText, TheFullLineAndTheCardSayWhyAndForHowLong) {
    using namespace std::chrono_literals;
    using Kind = ConnectionState::Kind;
    using Problem = ConnectionProblem;
    struct Case {
        ConnectionState state;
        std::chrono::seconds span;
        QString full;
        QString card;
    };
    // A known problem outweighs the kind: connecting with a refused key reads "Offline for 5 min",
    // while plain connecting keeps its own text and drops the 5 minutes. Spans under a minute have
    // no text, so 10 s offline shows the reason without "for". The card leaves the span out.
    const Case cases[] = {
        {{Kind::connected}, 30s, u"Connected"_s, u"Connected"_s},
        {{Kind::connected}, 2h, u"Connected for 2 h"_s, u"Connected"_s},
        {{Kind::connecting}, 5min, u"Connecting\u2026"_s, u"Connecting\u2026"_s},
        {{Kind::offline, {}, Problem::unreachable},
         10s,
         u"Offline · Can't reach the server"_s,
         u"Server unreachable"_s},
        {{Kind::connecting, {}, Problem::keyRefused},
         5min,
         u"Offline for 5 min · The server refused the key"_s,
         u"Key refused"_s},
        {{Kind::offline, {}, Problem::certificateNotTrusted},
         3h,
         u"Offline for 3 h · The server's certificate is not trusted"_s,
         u"Certificate not trusted"_s},
        {{Kind::offline, {}, Problem::limited},
         2min,
         u"Offline for 2 min · Held back by a server limit"_s,
         u"Server limit, waiting"_s},
        {{Kind::offline}, 2min, u"Offline, retrying\u2026"_s, u"Offline, retrying\u2026"_s},
        {{Kind::joinFailed, u"?"_s}, 2min, u"Join failed: ?"_s, u"Join failed: ?"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(connectionStatusText(c.state, c.span), c.full) << c.full.toStdString();
        // Prints the full line, since two rows share the card text "Connected".
        EXPECT_EQ(connectionCardText(c.state), c.card) << c.full.toStdString();
    }
}
