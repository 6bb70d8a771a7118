// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet

// A kept rhythm: its name in a capsule that sends it, with a small cross to let it go.
Item {
    id: chip
    objectName: "rhythmChip-" + (rhythm ? rhythm.id : "")
    property var rhythm
    readonly property real widest: 132
    readonly property bool hovered: hover.hovered
    signal activated()
    signal removeRequested()

    implicitWidth: Math.min(widest, content.implicitWidth + 16)
    implicitHeight: 24

    HoverHandler { id: hover }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Look.fade(Look.primary, sendArea.containsMouse ? 0.13 : 0.06)
    }
    MouseArea {
        id: sendArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: chip.activated()
    }
    Row {
        id: content
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.rhythm ? chip.rhythm.emoji : ""
            font: Look.emoji(Theme.detailSize)
            textFormat: Text.PlainText
        }
        Label {
            objectName: "rhythmName"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, chip.widest - 16 - 4 - 14 - 2 * content.spacing)
            text: chip.rhythm ? chip.rhythm.name : ""
            size: Theme.detailSize
            weight: Font.Medium
            elide: Text.ElideRight
        }
        Item {
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            Symbol {
                anchors.centerIn: parent
                text: "close"
                size: 10
                weight: Font.Bold
                color: removeArea.containsMouse ? Look.primary : Look.secondary
                opacity: chip.hovered ? 1 : 0.45
            }
            MouseArea {
                id: removeArea
                objectName: "removeRhythm"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: chip.removeRequested()
            }
            Tip {
                shown: removeArea.containsMouse
                text: qsTr("Remove")
            }
        }
    }
    Tip {
        shown: sendArea.containsMouse && !removeArea.containsMouse
        text: chip.rhythm ? qsTr("Send %1").arg(chip.rhythm.name) : ""
    }
}
