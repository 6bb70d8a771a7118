// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QString>

namespace thrumlet {

// The QR code of `text` (its UTF-8 bytes): black modules on white inside the quiet zone of four
// modules that scanners need, each module `moduleSize` pixels square. A null image when the
// text does not fit in a QR code or the size is not positive.
QImage qrCodeImage(const QString& text, int moduleSize);

} // namespace thrumlet
