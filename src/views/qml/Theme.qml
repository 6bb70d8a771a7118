// SPDX-License-Identifier: MIT
pragma Singleton
import QtQuick
import Thrumlet

// The sizes and surfaces the views share, each named once. Sizes are in points.
QtObject {
    readonly property real menuWidth: 360
    readonly property real welcomeWidth: 440
    readonly property real noticeWidth: 380
    // From the window's edge to the header, status line and footer.
    readonly property real sideInset: 18
    // From the window's edge to the cards, and from a card's edge to its content.
    readonly property real cardInset: 12
    readonly property real cardRadius: 14
    readonly property color cardFill: Look.fade(Look.primary, 0.045)
    // Behind the pill, the code field and the chips.
    readonly property color quietFill: Look.fade(Look.primary, 0.06)

    readonly property real titleSize: 17
    readonly property real nameSize: 13.5
    readonly property real headingSize: 13
    readonly property real controlSize: 12.5
    readonly property real buttonSize: 12
    readonly property real bodySize: 11.5
    readonly property real detailSize: 11
    readonly property real smallSize: 10.5
    readonly property real badgeSize: 9
    readonly property real heartSymbolSize: 34
    readonly property real welcomeTitleSize: 22
}
