// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet

// A small emoji button that sends one pattern.
Item {
    id: chip
    objectName: "chip-" + (pattern ? pattern.id : "")
    property var pattern
    property real hoverAmount: area.containsMouse ? 1 : 0
    signal activated()

    implicitWidth: 26
    implicitHeight: 26
    Accessible.role: Accessible.Button
    Accessible.name: tip.text
    Accessible.onPressAction: chip.activated()
    Behavior on hoverAmount { EaseOut { duration: 120 } }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Look.fade(Look.primary, 0.06 + 0.07 * chip.hoverAmount)
    }
    Text {
        anchors.centerIn: parent
        text: chip.pattern ? chip.pattern.emoji : ""
        font: Look.emoji(Theme.headingSize)
        textFormat: Text.PlainText
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: chip.activated()
    }
    Tip {
        id: tip
        shown: area.containsMouse
        text: chip.pattern ? qsTr("Send %1").arg(chip.pattern.name) : ""
    }
}
