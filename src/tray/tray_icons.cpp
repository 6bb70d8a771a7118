// SPDX-License-Identifier: MIT
#include "tray/tray_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace thrumlet {

namespace {

// A heart in the unit square, drawn as curves: a tray app at rest has no fonts loaded, and a
// glyph would bring the font machinery in for one small picture.
QPainterPath heart(QRectF box) {
    // Draws the tray hearts from one curve and chooses ink that stands out on the panel. The path
    // is given in fractions of a box, so one shape serves all sizes; trayIconPicture() shrinks the
    // box to make room for strokes, and trayIcon() gathers the pictures into one QIcon. Ink is
    // chosen by contrast ratio, and an invalid rim colour means no rim.
    const auto at = [&box](qreal x, qreal y) {
        return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
    };
    QPainterPath path(at(0.5, 0.92));
    path.cubicTo(at(0.36, 0.79), at(0.04, 0.58), at(0.04, 0.34));
    path.cubicTo(at(0.04, 0.18), at(0.16, 0.08), at(0.29, 0.08));
    path.cubicTo(at(0.39, 0.08), at(0.46, 0.13), at(0.5, 0.21));
    path.cubicTo(at(0.54, 0.13), at(0.61, 0.08), at(0.71, 0.08));
    path.cubicTo(at(0.84, 0.08), at(0.96, 0.18), at(0.96, 0.34));
    path.cubicTo(at(0.96, 0.58), at(0.64, 0.79), at(0.5, 0.92));
    path.closeSubpath();
    return path;
}

// Undoes the sRGB curve for a channel from 0 to 1, as the luminance weights hold only for linear
// light.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(QColor colour) {
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

const QColor lightInk(255, 255, 255);
const QColor darkInk(33, 33, 33);

} // namespace

double contrastRatio(QColor a, QColor b) {
    const double first = luminance(a);
    const double second = luminance(b);
    // The order of the colours does not matter, and 0.05 keeps the divisor above zero: white on
    // black gives 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

TrayInk trayInkOn(QColor panel) {
    // On black, white scores 21 and the dark ink about 1.3, so white wins; a tie goes to white
    // too.
    return {contrastRatio(lightInk, panel) >= contrastRatio(darkInk, panel) ? lightInk : darkInk,
            {}};
}

TrayInk trayInkOnAnyPanel() {
    return {lightInk, darkInk};
}

TrayIcon trayIconFor(bool glow, bool flash) {
    if (glow)
        return TrayIcon::RedHeartEmoji;
    return flash ? TrayIcon::FilledHeart : TrayIcon::OutlinedHeart;
}

QImage trayIconPicture(TrayIcon icon, TrayInk ink, int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it has to be cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, pixels, pixels);
    switch (icon) {
    case TrayIcon::RedHeartEmoji: {
        // Lit from above, like the emoji it stands for.
        QLinearGradient red(square.topLeft(), square.bottomLeft());
        red.setColorAt(0, QColor(248, 72, 88));
        red.setColorAt(1, QColor(204, 22, 44));
        painter.fillPath(heart(square), red);
        break;
    }
    case TrayIcon::FilledHeart: {
        // At 24 pixels the rim is 2 wide, at 16 it is held at 1.5; the shape is inset by as much.
        const qreal rim = ink.rim.isValid() ? qMax(1.5, pixels / 12.0) : 0;
        const QPainterPath shape = heart(square.adjusted(rim, rim, -rim, -rim));
        // The stroke is centred on the edge, so it is twice the rim's width; the fill then covers
        // the inner half.
        if (rim > 0)
            painter.strokePath(shape,
                               QPen(ink.rim, 2 * rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.fillPath(shape, ink.symbol);
        break;
    }
    case TrayIcon::OutlinedHeart: {
        // The line stays inside the square and reads at 16 pixels; a rim goes either side.
        const qreal line = qMax(1.5, pixels / 11.0);
        const qreal rim = ink.rim.isValid() ? qMax(1.0, pixels / 16.0) : 0;
        // At 22 pixels the line is 2 and the rim 1.375, so the margin is 2.375, just half the 4.75
        // wide rim stroke.
        const qreal margin = line / 2 + rim;
        const QPainterPath shape = heart(square.adjusted(margin, margin, -margin, -margin));
        if (rim > 0)
            painter.strokePath(
                shape, QPen(ink.rim, line + 2 * rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Painted last, over the wider rim stroke, which stays visible on both sides.
        painter.strokePath(shape,
                           QPen(ink.symbol, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        break;
    }
    }
    return image;
}

QIcon trayIcon(TrayIcon icon, TrayInk ink) {
    QIcon result;
    // Each size here is also one picture that the StatusNotifierItem sends over D-Bus.
    for (const int pixels : {16, 22, 24, 32, 44, 48, 64})
        result.addPixmap(QPixmap::fromImage(trayIconPicture(icon, ink, pixels)));
    return result;
}

} // namespace thrumlet
