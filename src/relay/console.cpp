// SPDX-License-Identifier: MIT
#include "relay/console.h"

#include <cstdio>

namespace thrumlet {

// Writes the UTF-8 bytes by their count, so a NUL inside the line does not cut it short.
void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

} // namespace thrumlet
