// SPDX-License-Identifier: MIT
#include "views/look.h"

#include "shell/look_colours.h"
#include "views/spring.h"
#include "views/view_host.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace thrumlet {

using namespace Qt::StringLiterals;

using look::colour;
using look::rgba;

// Answers the views' questions about colours, fonts and spring timing. dark_ is the one piece of
// state: the label, background and status colours are computed from it on each read, so setDark()
// only has to flip it and emit darkChanged for bindings to read them again. The heart colours and
// a person's gradient do not depend on it. The font methods go through sized(), and the spring
// methods build a Spring from the given response and damping for each call. QML gets the host's
// instance through create().
Look::Look(bool dark, QObject* parent) : QObject(parent), dark_(dark) {}

Look* Look::create(QQmlEngine* engine, QJSEngine*) {
    ViewHost* host = ViewHost::of(engine);
    return host ? &host->look() : nullptr;
}

void Look::setDark(bool dark) {
    // Without this, setting the same appearance again would make the bound colours be evaluated
    // anew for nothing.
    if (dark == dark_)
        return;
    dark_ = dark;
    emit darkChanged();
}

QColor Look::primary() const {
    return look::primary(dark_);
}
QColor Look::secondary() const {
    return look::secondary(dark_);
}
QColor Look::tertiary() const {
    return look::tertiary(dark_);
}
QColor Look::windowBackground() const {
    return look::windowBackground(dark_);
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
QColor Look::heartLight() const {
    return colour(palette::heartColors()[0]);
}
QColor Look::heartDark() const {
    return colour(palette::heartColors()[1]);
}

QColor Look::fade(const QColor& color, qreal factor) const {
    QColor faded = color;
    // Multiplies rather than replaces, so a colour already at 0.5 faded by 0.5 ends at 0.25.
    faded.setAlphaF(float(color.alphaF() * factor));
    return faded;
}

QFont Look::sized(const QString& family, qreal size, int weight) const {
    QFont font(family);
    // Emoji in running text come in colour: the system's fallback would find a grey glyph
    // in DejaVu first for some (the victory hand).
    if (family != u"Material Icons"_s && family != u"Noto Color Emoji"_s)
        font.setFamilies({family, u"Noto Color Emoji"_s});
    // Qt turns points into pixels with the screen's logical DPI; the views mean one point per
    // logical pixel, as on the desktop the design came from.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // At 96 dpi a size of 13 becomes 13 * 72 / 96 = 9.75 points, which Qt turns back into 13
    // pixels; without a screen 96 is assumed.
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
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

QVariantList Look::personGradient(const QString& code) const {
    const auto& pair = palette::personGradient(code);
    return {colour(pair[0]), colour(pair[1])};
}

qreal Look::springProgress(qreal seconds, qreal response, qreal damping) const {
    return Spring{response, damping}.progress(seconds);
}

int Look::springDuration(qreal response, qreal damping) const {
    // Whole milliseconds, rounded to the nearest: 0.4256 s gives 426.
    return int(std::lround(Spring{response, damping}.settleSeconds() * 1000));
}

} // namespace thrumlet
