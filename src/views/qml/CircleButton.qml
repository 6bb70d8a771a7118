// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet

// A round footer button with a symbol; the whole circle is the hit area.
Item {
    id: button
    property string symbol
    property string tooltip
    signal clicked()

    implicitWidth: 22
    implicitHeight: 22
    Accessible.role: Accessible.Button
    Accessible.name: tooltip

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Look.fade(Look.primary, 0.07)
    }
    Symbol {
        anchors.centerIn: parent
        text: button.symbol
        size: 10
        weight: Font.Bold
        color: Look.secondary
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
    Tip {
        shown: area.containsMouse
        text: button.tooltip
    }
}
