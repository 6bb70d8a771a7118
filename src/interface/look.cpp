// SPDX-License-Identifier: MIT
#include "interface/look.h"

#include "interface/spring.h"
#include "interface/view_host.h"
#include "interface/view_logic.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <cmath>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

QColor rgba(int r, int g, int b, qreal alpha = 1.0) {
    QColor color(r, g, b);
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

Look::Look(bool dark, QObject* parent) : QObject(parent), dark_(dark) {}

// The hook Qt calls to make a QML singleton. It hands out the host's own Look, so views and C++
// code share one dark setting; an engine without a ViewHost gets null.
Look* Look::create(QQmlEngine* engine, QJSEngine*) {
    ViewHost* host = ViewHost::of(engine);
    return host ? &host->look() : nullptr;
}

bool Look::desktopIsDark() {
    // Lightness runs from 0 to 255: a window grey of 50 counts as dark, one of 236 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// Signals only a real change, so views are not updated for nothing when the desktop repeats
// itself.
void Look::setDark(bool dark) {
    if (dark == dark_)
        return;
    dark_ = dark;
    emit darkChanged();
}

// This and the two weaker text colours are white or black at partial opacity, so they take on some
// of whatever lies behind them.
QColor Look::primary() const {
    return dark_ ? rgba(255, 255, 255, 0.85) : rgba(0, 0, 0, 0.85);
}
QColor Look::secondary() const {
    return dark_ ? rgba(255, 255, 255, 0.55) : rgba(0, 0, 0, 0.5);
}
QColor Look::tertiary() const {
    return dark_ ? rgba(255, 255, 255, 0.25) : rgba(0, 0, 0, 0.26);
}
QColor Look::windowBackground() const {
    return dark_ ? rgba(50, 50, 50) : rgba(236, 236, 236);
}
QColor Look::green() const {
    return dark_ ? rgba(50, 215, 75) : rgba(40, 205, 65);
}
QColor Look::orange() const {
    return dark_ ? rgba(255, 159, 10) : rgba(255, 149, 0);
}
QColor Look::gray() const {
    return dark_ ? rgba(152, 152, 157) : rgba(142, 142, 147);
}
// Both heart colours come from the shared view logic and are the same in dark and light.
QColor Look::heartLight() const {
    return view::heartColors()[0].color();
}
QColor Look::heartDark() const {
    return view::heartColors()[1].color();
}

// Scales the opacity the colour already has instead of replacing it: the dark secondary() at 0.55,
// faded by 0.5, ends at 0.275.
QColor Look::fade(const QColor& color, qreal factor) const {
    QColor faded = color;
    faded.setAlphaF(float(color.alphaF() * factor));
    return faded;
}

// The common path of the four font methods below; size is in logical pixels and weight on the
// QFont::Weight scale, where 400 is normal.
QFont Look::sized(const QString& family, qreal size, int weight) const {
    QFont font(family);
    // Emoji in running text come in colour: the system's fallback would find a grey glyph
    // in DejaVu first for some (the victory hand).
    if (family != u"Material Icons"_s && family != u"Noto Color Emoji"_s)
        font.setFamilies({family, u"Noto Color Emoji"_s});
    // Qt turns points into pixels with the screen's logical DPI; the views mean one point per
    // logical pixel, as on the desktop the design came from.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // Undoes Qt's conversion: at 96 DPI a size of 13 becomes 9.75 points, which Qt draws as 13
    // pixels again. At 72 DPI the size passes through unchanged.
    font.setPointSizeF(size * 72.0 / dpi);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont Look::r(qreal size, int weight) const {
    return sized(u"Quicksand"_s, size, weight);
}
QFont Look::system(qreal size, int weight) const {
    return sized(u"DejaVu Sans"_s, size, weight);
}
QFont Look::symbol(qreal size, int weight) const {
    return sized(u"Material Icons"_s, size, weight);
}
QFont Look::emoji(qreal size) const {
    return sized(u"Noto Color Emoji"_s, size, QFont::Normal);
}

// For the widgets beside the QML views, such as the tray menu and the update box. It is a snapshot
// of the current mode, so a widget that lives on needs it set again after a change, as
// refreshTrayMenu() does.
QPalette Look::widgetPalette() const {
    QPalette palette;
    const QColor text = primary();
    const QColor background = windowBackground();
    const QColor field = dark_ ? rgba(30, 30, 30) : rgba(255, 255, 255);
    const QColor button = dark_ ? rgba(70, 70, 70) : rgba(246, 246, 246);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, field);
    palette.setColor(QPalette::AlternateBase, background);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, background);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, tertiary());
    palette.setColor(QPalette::Highlight, heartDark());
    palette.setColor(QPalette::HighlightedText, rgba(255, 255, 255));
    // The bevel shades follow from the button colour. In dark mode its 70 becomes 91 with
    // lighter(130), a factor of 1.3, and about 44 with darker(160), a division by 1.6.
    palette.setColor(QPalette::Light, button.lighter(130));
    palette.setColor(QPalette::Midlight, button.lighter(115));
    palette.setColor(QPalette::Mid, button.darker(130));
    palette.setColor(QPalette::Dark, button.darker(160));
    palette.setColor(QPalette::Shadow, rgba(0, 0, 0));
    // These have to follow the calls above: setColor() without a group sets the disabled group too
    // and would overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, secondary());
    palette.setColor(QPalette::Disabled, QPalette::Text, secondary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, secondary());
    return palette;
}

// Returned as a list of two colours, since QML can index a QVariantList.
QVariantList Look::personGradient(const QString& code) const {
    const auto& pair = view::personGradient(code);
    return {pair[0].color(), pair[1].color()};
}

qreal Look::springProgress(qreal seconds, qreal response, qreal damping) const {
    return Spring{response, damping}.progress(seconds);
}

// Turns the settling time into the whole milliseconds that QML animations take: 0.4567 s gives
// 457.
int Look::springDuration(qreal response, qreal damping) const {
    return int(std::lround(Spring{response, damping}.settleSeconds() * 1000));
}

} // namespace thrumlet
