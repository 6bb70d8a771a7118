// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet
import QtQuick.Controls.Basic

// A tooltip that follows a hover flag.
ToolTip {
    id: tip
    property bool shown: false

    visible: shown && text.length > 0
    delay: 600
    font: Look.r(Theme.detailSize)
    contentItem: Text {
        text: tip.text
        font: tip.font
        color: Look.primary
    }
    background: Rectangle {
        color: Look.windowBackground
        border.color: Look.fade(Look.primary, 0.15)
        radius: 5
    }
}
