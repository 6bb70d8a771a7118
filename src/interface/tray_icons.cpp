// SPDX-License-Identifier: MIT
#include "interface/tray_icons.h"

#include <QFont>
#include <QPainter>
#include <algorithm>

namespace thrumlet {

using namespace Qt::StringLiterals;

QImage trayIconPicture(view::TrayIcon icon, QColor symbolColor, int pixels) {
    // The colour emoji font holds bitmaps of one large size; small sizes come out empty, so
    // every picture is drawn large and scaled down.
    const int drawn = std::max(pixels, 128);
    QImage image(drawn, drawn, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        const bool emoji = icon == view::TrayIcon::RedHeartEmoji;
        QFont font(emoji ? u"Noto Color Emoji"_s : u"Material Icons"_s);
        // The emoji face carries its own margins; the symbol fills its em square.
        font.setPixelSize(emoji ? drawn * 3 / 4 : drawn);
        painter.setFont(font);
        painter.setPen(symbolColor);
        const QString text = emoji                                 ? u"\u2764\uFE0F"_s
                             : icon == view::TrayIcon::FilledHeart ? u"favorite"_s
                                                                   : u"favorite_border"_s;
        painter.drawText(QRect(0, 0, drawn, drawn), Qt::AlignCenter, text);
    }
    return image.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QIcon trayIcon(view::TrayIcon icon, QColor symbolColor) {
    QIcon result;
    for (const int pixels : {16, 22, 24, 32, 48, 64})
        result.addPixmap(QPixmap::fromImage(trayIconPicture(icon, symbolColor, pixels)));
    return result;
}

} // namespace thrumlet
