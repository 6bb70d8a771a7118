// SPDX-License-Identifier: MIT
#include "tray/tray_tool_tip.h"

#include "tray/popup_placement.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>

namespace thrumlet {

namespace {

// Shows a framed block of text near a tray icon. showFor() keeps the text, measures it and places
// the window, and paintEvent() draws it with the same font and padding, so the two must change
// together.
constexpr int padding = 6;

} // namespace

TrayToolTip::TrayToolTip() {
    setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
}

void TrayToolTip::showFor(const QString& text, QRect icon) {
    text_ = text;
    const QFontMetrics metrics(QGuiApplication::font());
    // Measured without a single-line flag, so line breaks count. Text of 100 by 30 pixels gives a
    // window of 112 by 42.
    const QSize size =
        metrics.boundingRect(QRect(), Qt::AlignLeft, text).size() + QSize(2 * padding, 2 * padding);
    QScreen* screen = QGuiApplication::screenAt(icon.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    setScreen(screen);
    setGeometry(popupPlacement(icon, icon.center(), size, screen->availableGeometry()));
    show();
    // A tip already on screen may keep its size and place, so the new text needs its own repaint.
    update();
}

void TrayToolTip::paintEvent(QPaintEvent*) {
    const QPalette palette = QGuiApplication::palette();
    QPainter painter(this);
    const QRect area(QPoint(), size());
    painter.fillRect(area, palette.color(QPalette::ToolTipBase));
    painter.setPen(palette.color(QPalette::Mid));
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    painter.setPen(palette.color(QPalette::ToolTipText));
    painter.setFont(QGuiApplication::font());
    painter.drawText(area.adjusted(padding, padding, -padding, -padding), Qt::AlignLeft, text_);
}

} // namespace thrumlet
