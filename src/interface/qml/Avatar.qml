// SPDX-License-Identifier: MIT
import QtQuick

// A round avatar: initials on the person's gradient, with a presence dot at the corner.
Item {
    id: avatar
    property var name
    property string code
    property bool online: false
    property bool active: false
    readonly property var colors: look.personGradient(code)
    readonly property string dot: rules.presenceDot(online, active)

    implicitWidth: 36
    implicitHeight: 36

    GradientShape {
        anchors.fill: parent
        from: avatar.colors[0]
        to: avatar.colors[1]
    }
    Label {
        anchors.centerIn: parent
        text: rules.initials(avatar.name)
        size: 13
        weight: Font.Bold
        color: "white"
    }
    // The ring in the window colour makes the dot look cut out of the avatar.
    Rectangle {
        x: parent.width - width + 1 + 2 / 2
        y: parent.height - height + 1 + 2 / 2
        width: 10 + 2
        height: width
        radius: width / 2
        color: look.windowBackground
        Rectangle {
            anchors.centerIn: parent
            width: 10 - 2
            height: width
            radius: width / 2
            color: avatar.dot === "green" ? look.green
                 : avatar.dot === "orange" ? look.orange : look.fade(look.gray, 0.6)
        }
    }
}
