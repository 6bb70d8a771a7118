// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <memory>

namespace thrumlet::testing {

// Another X client holding Control+Alt with one key for as long as it lives.
class RivalGrab {
public:
    virtual ~RivalGrab() = default;
};

// `key` is a Latin-1 character naming the key sym; nothing when the display cannot be opened.
std::unique_ptr<RivalGrab> grabControlAlt(const QByteArray& display, char key);

} // namespace thrumlet::testing
