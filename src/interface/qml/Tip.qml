// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls.Basic

// A tooltip that follows a hover flag.
ToolTip {
    id: tip
    property bool shown: false

    visible: shown && text.length > 0
    delay: 600
    font: look.r(11)
    contentItem: Text {
        text: tip.text
        font: tip.font
        color: look.primary
    }
    background: Rectangle {
        color: look.windowBackground
        border.color: look.fade(look.primary, 0.15)
        radius: 5
    }
}
