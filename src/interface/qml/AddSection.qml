// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import "geometry.js" as Geometry

// Adding a person: a dashed bar while collapsed, else a panel to join or create a code.
Item {
    id: section
    // "first", "collapsed" or "adding"
    property string state_: "first"
    property string entry: ""
    property bool animated: false
    signal openRequested()
    signal cancelRequested()
    signal joinRequested()
    signal createRequested()
    signal entryEdited(string text)

    readonly property bool open: state_ !== "collapsed"
    implicitHeight: open ? panel.implicitHeight : bar.implicitHeight
    // An open panel is there to type a code into.
    onOpenChanged: if (open) field.forceActiveFocus()
    Component.onCompleted: if (open) field.forceActiveFocus()
    clip: true
    Behavior on implicitHeight { enabled: section.animated; EaseOut { duration: 200 } }

    Item {
        id: bar
        width: parent.width
        implicitHeight: barLabel.implicitHeight + 18
        visible: opacity > 0
        opacity: section.open ? 0 : 1
        Behavior on opacity { enabled: section.animated; EaseOut { duration: 200 } }

        Shape {
            anchors.fill: parent
            antialiasing: true
            ShapePath {
                fillColor: "transparent"
                strokeColor: look.fade(look.secondary, 0.35)
                strokeWidth: 1
                strokeStyle: ShapePath.DashLine
                dashPattern: [4, 3]
                capStyle: ShapePath.FlatCap
                PathSvg { path: Geometry.roundedRect(0.5, 0.5, bar.width - 1, bar.height - 1, 11.5) }
            }
        }
        Row {
            id: barLabel
            anchors.centerIn: parent
            spacing: 4
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                text: "add"
                size: 12.5
                color: look.secondary
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "Add someone"
                size: 12.5
                weight: Font.Medium
                color: look.secondary
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: !section.open
            onClicked: section.openRequested()
        }
    }

    Rectangle {
        id: panel
        width: parent.width
        implicitHeight: content.implicitHeight + 24
        radius: 14
        color: look.fade(look.primary, 0.045)
        visible: opacity > 0
        opacity: section.open ? 1 : 0
        Behavior on opacity { enabled: section.animated; EaseOut { duration: 200 } }

        Column {
            id: content
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 10

            Column {
                spacing: 2
                Label {
                    text: section.state_ === "first" ? "Add your first person" : "Add someone"
                    size: 13
                    weight: Font.DemiBold
                }
                Label {
                    text: "Create a code and share it, or enter theirs."
                    size: 11
                    color: look.secondary
                }
            }
            RowLayout {
                width: parent.width
                spacing: 8
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: field.implicitHeight + 14
                    radius: 8
                    color: look.fade(look.primary, 0.06)
                    TextInput {
                        id: field
                        x: 10
                        y: 7
                        width: parent.width - 20
                        text: section.entry
                        font: look.r(13, Font.Medium)
                        color: look.primary
                        selectionColor: look.fade(look.heartLight, 0.5)
                        clip: true
                        onTextEdited: section.entryEdited(text)
                        onAccepted: section.joinRequested()
                        Accessible.name: "Their code"
                        Label {
                            text: "Their code"
                            size: 13
                            weight: Font.Medium
                            color: look.tertiary
                            visible: field.text.length === 0
                        }
                    }
                }
                PillButton {
                    text: "Join"
                    prominent: true
                    enabled: rules.joinEnabled(section.entry)
                    onClicked: section.joinRequested()
                }
            }
            RowLayout {
                width: parent.width
                PillButton {
                    text: "Create a new code"
                    onClicked: section.createRequested()
                }
                Item { Layout.fillWidth: true }
                // A borderless button, but the whole capsule around its text reacts.
                Item {
                    visible: section.state_ !== "first"
                    implicitWidth: cancelLabel.implicitWidth + 20
                    implicitHeight: cancelLabel.implicitHeight + 12
                    Accessible.role: Accessible.Button
                    Accessible.name: "Cancel"
                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        color: look.fade(look.primary, cancelArea.pressed ? 0.1 : 0.06)
                        visible: cancelArea.containsMouse
                    }
                    Label {
                        id: cancelLabel
                        anchors.centerIn: parent
                        text: "Cancel"
                        size: 11.5
                        color: look.secondary
                    }
                    MouseArea {
                        id: cancelArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: section.cancelRequested()
                    }
                }
            }
        }
    }
}
