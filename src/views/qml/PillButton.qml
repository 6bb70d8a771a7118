// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet

// A capsule push button: white on the heart gradient when prominent, else a faint capsule.
Item {
    id: pill
    property string text
    property bool prominent: false
    readonly property bool pressed: area.pressed
    signal clicked()

    implicitWidth: label.implicitWidth + 28
    implicitHeight: label.implicitHeight + 14
    opacity: !enabled ? 0.4 : pressed ? 0.8 : 1.0
    Accessible.role: Accessible.Button
    Accessible.name: text

    GradientShape {
        anchors.fill: parent
        visible: pill.prominent
        from: Look.heartLight
        to: Look.heartDark
        start: Qt.point(0, 0.5)
        end: Qt.point(1, 0.5)
    }
    Rectangle {
        anchors.fill: parent
        visible: !pill.prominent
        radius: height / 2
        color: Look.fade(Look.primary, 0.08)
    }
    Label {
        id: label
        anchors.centerIn: parent
        text: pill.text
        size: Theme.buttonSize
        weight: Font.DemiBold
        color: pill.prominent ? "white" : Look.primary
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: pill.enabled
        onClicked: pill.clicked()
    }
}
