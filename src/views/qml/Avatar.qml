// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet

// A round avatar: initials on the person's gradient, with a presence dot at the corner.
Item {
    id: avatar
    property string initials
    property string code
    property int dot: View.Gray
    readonly property var colors: Look.personGradient(code)

    implicitWidth: 36
    implicitHeight: 36

    GradientShape {
        anchors.fill: parent
        from: avatar.colors[0]
        to: avatar.colors[1]
    }
    // The card beside it says the name in full.
    Label {
        Accessible.ignored: true
        anchors.centerIn: parent
        text: avatar.initials
        size: Theme.headingSize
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
        color: Look.windowBackground
        Rectangle {
            anchors.centerIn: parent
            width: 10 - 2
            height: width
            radius: width / 2
            color: avatar.dot === View.Green ? Look.green
                 : avatar.dot === View.Orange ? Look.orange : Look.fade(Look.gray, 0.6)
        }
    }
}
