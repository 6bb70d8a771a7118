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
