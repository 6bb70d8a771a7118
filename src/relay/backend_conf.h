// SPDX-License-Identifier: MIT
#pragma once

#include "relay/backend_settings.h"

#include <QByteArray>

namespace thrumlet {

// What the text of a backend.conf says, read without touching the disk.
struct BackendConf {
    BackendSettings settings;
    // 1-based number of the first line that is not url=, key=, ca=, a comment or blank; 0 when
    // every line is one of them.
    qsizetype badLine = 0;
};

// `fallback` overridden by the url=, key= and ca= lines of `text`.
BackendConf parseBackendConf(const QByteArray& text, const BackendSettings& fallback);

} // namespace thrumlet
