#include "interface/tray_icons.h"

#include <QFont>
#include <QPainter>

namespace thrumlet {

using namespace Qt::StringLiterals;

QImage trayIconPicture(view::TrayIcon icon, QColor symbolColor, int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const bool emoji = icon == view::TrayIcon::RedHeartEmoji;
    QFont font(emoji ? u"Noto Color Emoji"_s : u"Material Icons"_s);
    // The emoji face carries its own margins; the symbol fills its em square.
    font.setPixelSize(emoji ? pixels * 3 / 4 : pixels);
    painter.setFont(font);
    painter.setPen(symbolColor);
    const QString text = emoji                                 ? u"\u2764\uFE0F"_s
                         : icon == view::TrayIcon::FilledHeart ? u"favorite"_s
                                                               : u"favorite_border"_s;
    painter.drawText(QRect(0, 0, pixels, pixels), Qt::AlignCenter, text);
    return image;
}

QIcon trayIcon(view::TrayIcon icon, QColor symbolColor) {
    QIcon result;
    for (const int pixels : {16, 22, 24, 32, 48, 64})
        result.addPixmap(QPixmap::fromImage(trayIconPicture(icon, symbolColor, pixels)));
    return result;
}

} // namespace thrumlet
