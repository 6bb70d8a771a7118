// SPDX-License-Identifier: MIT
#include "shell/qr_code.h"

#include <memory>
#include <qrencode.h>

namespace thrumlet {

namespace {
constexpr int quietZone = 4;
}

QImage qrCodeImage(const QString& text, int moduleSize) {
    if (moduleSize < 1)
        return {};
    const QByteArray bytes = text.toUtf8();
    // Medium error correction: a phone reads it off a screen at an angle, glare and all.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code)
        return {};
    const int modules = code->width;
    const int side = (modules + 2 * quietZone) * moduleSize;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x) {
            // The lowest bit of each byte is the module's colour; the others tell its role.
            if (!(code->data[y * modules + x] & 1))
                continue;
            for (int row = 0; row < moduleSize; ++row) {
                auto* line =
                    reinterpret_cast<QRgb*>(image.scanLine((y + quietZone) * moduleSize + row));
                std::fill_n(line + (x + quietZone) * moduleSize, moduleSize, black);
            }
        }
    return image;
}

} // namespace thrumlet
