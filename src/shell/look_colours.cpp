// SPDX-License-Identifier: MIT
#include "shell/look_colours.h"

#include <QGuiApplication>

namespace thrumlet::look {

// Gives the views their colours for a dark or light appearance that the caller passes in. The text
// colours are white or black at falling opacity, and widgetPalette() combines them with the window
// background into a palette for widgets. Nothing is remembered between calls, so a change of
// appearance means asking again.
QColor rgba(int r, int g, int b, qreal alpha) {
    QColor color(r, g, b);
    color.setAlphaF(float(alpha));
    return color;
}

// Channels here are fractions from 0 to 1, unlike the 0–255 of rgba(); the result is opaque.
QColor colour(const palette::Rgb& rgb) {
    return QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b));
}

bool desktopIsDark() {
    // Lightness runs from 0 to 255: a window grey of 50 counts as dark, one of 236 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor primary(bool dark) {
    return dark ? rgba(255, 255, 255, 0.85) : rgba(0, 0, 0, 0.85);
}
QColor secondary(bool dark) {
    return dark ? rgba(255, 255, 255, 0.55) : rgba(0, 0, 0, 0.5);
}
QColor tertiary(bool dark) {
    return dark ? rgba(255, 255, 255, 0.25) : rgba(0, 0, 0, 0.26);
}
QColor windowBackground(bool dark) {
    return dark ? rgba(50, 50, 50) : rgba(236, 236, 236);
}

QPalette widgetPalette(bool dark) {
    QPalette palette;
    const QColor text = primary(dark);
    const QColor background = windowBackground(dark);
    const QColor field = dark ? rgba(30, 30, 30) : rgba(255, 255, 255);
    const QColor button = dark ? rgba(70, 70, 70) : rgba(246, 246, 246);
    // Without a group, setColor() writes the active, inactive and disabled groups alike.
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, field);
    palette.setColor(QPalette::AlternateBase, background);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, background);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, tertiary(dark));
    // Takes the second heart colour, so that list needs at least two.
    palette.setColor(QPalette::Highlight, colour(palette::heartColors()[1]));
    palette.setColor(QPalette::HighlightedText, rgba(255, 255, 255));
    // The bevel shades follow the button: 130 means 1.3 times as bright, so a dark 70 becomes 91,
    // while a light 246 is capped at white.
    palette.setColor(QPalette::Light, button.lighter(130));
    palette.setColor(QPalette::Midlight, button.lighter(115));
    palette.setColor(QPalette::Mid, button.darker(130));
    palette.setColor(QPalette::Dark, button.darker(160));
    palette.setColor(QPalette::Shadow, rgba(0, 0, 0));
    // These must follow the calls without a group, which would overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, secondary(dark));
    palette.setColor(QPalette::Disabled, QPalette::Text, secondary(dark));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, secondary(dark));
    return palette;
}

} // namespace thrumlet::look
