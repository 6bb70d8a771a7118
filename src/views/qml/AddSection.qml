// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet
import QtQuick.Layouts
import QtQuick.Shapes
import "geometry.js" as Geometry

// Adding a person: a dashed bar while collapsed, else a panel to join or create a code.
Item {
    id: section
    property int mode: View.OpenForFirst
    property string entry: ""
    property bool animated: false
    signal openRequested()
    signal cancelRequested()
    signal joinRequested()
    signal createRequested()
    signal entryEdited(string text)

    readonly property bool open: mode !== View.Collapsed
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
                strokeColor: Look.fade(Look.secondary, 0.35)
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
                size: Theme.controlSize
                color: Look.secondary
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Add someone")
                size: Theme.controlSize
                weight: Font.Medium
                color: Look.secondary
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
        implicitHeight: content.implicitHeight + 2 * Theme.cardInset
        radius: Theme.cardRadius
        color: Theme.cardFill
        visible: opacity > 0
        opacity: section.open ? 1 : 0
        Behavior on opacity { enabled: section.animated; EaseOut { duration: 200 } }

        Column {
            id: content
            x: Theme.cardInset
            y: Theme.cardInset
            width: parent.width - 2 * Theme.cardInset
            spacing: 10

            Column {
                spacing: 2
                Label {
                    objectName: "addHeading"
                    text: section.mode === View.OpenForFirst ? qsTr("Add your first person") : qsTr("Add someone")
                    size: Theme.headingSize
                    weight: Font.DemiBold
                }
                Label {
                    text: qsTr("Create a code and share it, or enter theirs.")
                    size: Theme.detailSize
                    color: Look.secondary
                }
            }
            RowLayout {
                width: parent.width
                spacing: 8
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: field.implicitHeight + 14
                    radius: 8
                    color: Theme.quietFill
                    TextInput {
                        id: field
                        x: 10
                        y: 7
                        width: parent.width - 20
                        text: section.entry
                        font: Look.r(Theme.headingSize, Font.Medium)
                        color: Look.primary
                        selectionColor: Look.fade(Look.heartLight, 0.5)
                        clip: true
                        onTextEdited: section.entryEdited(text)
                        onAccepted: section.joinRequested()
                        Accessible.name: qsTr("Their code")
                        Label {
                            text: qsTr("Their code")
                            size: Theme.headingSize
                            weight: Font.Medium
                            color: Look.tertiary
                            visible: field.text.length === 0
                        }
                    }
                }
                PillButton {
                    text: qsTr("Join")
                    prominent: true
                    enabled: ViewRules.joinEnabled(section.entry)
                    onClicked: section.joinRequested()
                }
            }
            RowLayout {
                width: parent.width
                PillButton {
                    text: qsTr("Create a new code")
                    onClicked: section.createRequested()
                }
                Item { Layout.fillWidth: true }
                // A borderless button, but the whole capsule around its text reacts.
                Item {
                    visible: section.mode !== View.OpenForFirst
                    implicitWidth: cancelLabel.implicitWidth + 20
                    implicitHeight: cancelLabel.implicitHeight + 12
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Cancel")
                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        color: Look.fade(Look.primary, cancelArea.pressed ? 0.1 : 0.06)
                        visible: cancelArea.containsMouse
                    }
                    Label {
                        id: cancelLabel
                        anchors.centerIn: parent
                        text: qsTr("Cancel")
                        size: Theme.bodySize
                        color: Look.secondary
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
