// SPDX-License-Identifier: MIT
#include "model/connection_text.h"

namespace thrumlet {

using namespace Qt::StringLiterals;

QString connectionText(const ConnectionState& state) {
    switch (state.kind) {
    case ConnectionState::Kind::notPaired:
        return u"Not paired"_s;
    case ConnectionState::Kind::connecting:
        return u"Connecting…"_s;
    case ConnectionState::Kind::connected:
        return u"Connected"_s;
    case ConnectionState::Kind::offline:
        return u"Offline, retrying…"_s;
    case ConnectionState::Kind::joinFailed:
        break;
    }
    return u"Join failed: "_s + state.reason;
}

} // namespace thrumlet
