// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet

// A label and a glossy track whose knob slides; only the track toggles.
Row {
    id: control
    property string text
    property bool checked: false
    readonly property real onAmount: knobSpring.value
    signal toggled(bool value)

    spacing: 8
    Spring {
        id: knobSpring
        target: control.checked ? 1 : 0
        response: 0.25
        dampingFraction: 0.75
    }

    Label {
        objectName: "switchLabel"
        anchors.verticalCenter: parent.verticalCenter
        text: control.text
        size: Theme.bodySize
    }
    Item {
        id: track
        objectName: "switchTrack"
        width: 32
        height: 18
        anchors.verticalCenter: parent.verticalCenter
        Accessible.role: Accessible.Button
        Accessible.name: control.text
        Accessible.checkable: true
        Accessible.checked: control.checked

        SoftShadow {
            anchors.fill: parent
            anchors.margins: -spread
            anchors.topMargin: -spread + 1
            anchors.bottomMargin: -spread - 1
            color: Look.fade(Look.heartDark, 0.35)
            opacity: control.onAmount
            blur: 4
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Look.fade(Look.primary, 0.14)
            opacity: 1 - control.onAmount
        }
        GradientShape {
            anchors.fill: parent
            from: Look.heartLight
            to: Look.heartDark
            start: Qt.point(0, 0.5)
            end: Qt.point(1, 0.5)
            opacity: control.onAmount
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.3) }
                GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0) }
            }
        }
        Item {
            id: knob
            x: 2 + control.onAmount * (track.width - track.height)
            y: 2
            width: track.height - 4
            height: width
            SoftShadow {
                anchors.fill: parent
                anchors.margins: -spread
                anchors.topMargin: -spread + 1
                anchors.bottomMargin: -spread - 1
                color: Qt.rgba(0, 0, 0, 0.22)
                blur: 1.5
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                gradient: Gradient {
                    GradientStop { position: 0; color: "white" }
                    GradientStop { position: 1; color: Qt.rgba(0.93, 0.93, 0.93, 1) }
                }
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: control.toggled(!control.checked)
        }
    }
}
