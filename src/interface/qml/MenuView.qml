// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts

// The whole menu window: header, heart, people, adding, status line and footer.
Item {
    id: root
    property bool adding: false
    property string entry: ""
    property bool animateAdding: false
    // A popup without a window frame draws its own edge.
    property bool framed: false
    readonly property int peopleCount: m.people.length
    readonly property var status: rules.statusLine(m.last, m.pending.length, m.touchMonitoring)

    implicitWidth: 360
    implicitHeight: column.implicitHeight
    width: 360

    function setAdding(value, animated) {
        animateAdding = animated
        adding = value
    }

    function join() {
        if (!rules.joinEnabled(entry))
            return
        m.add(entry, false)
        entry = ""
        setAdding(false, false)
    }

    Column {
        id: column
        width: 360

        Item {
            width: 360
            implicitHeight: header.implicitHeight + 16
            RowLayout {
                id: header
                x: 18
                y: 16
                width: parent.width - 36
                Column {
                    spacing: 1
                    Label {
                        text: "Thrumlet"
                        size: 17
                        weight: Font.Bold
                    }
                    Label {
                        text: "Feel each other, quietly."
                        size: 11.5
                        color: look.secondary
                    }
                }
                Item { Layout.fillWidth: true }
                Rectangle {
                    readonly property var pill: rules.pill(m.connectionSummary, root.peopleCount)
                    implicitWidth: pillRow.implicitWidth + 18
                    implicitHeight: pillRow.implicitHeight + 8
                    // A long summary is cut short rather than pushing the title aside.
                    Layout.maximumWidth: 200
                    clip: true
                    radius: height / 2
                    color: look.fade(look.primary, 0.06)
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 5
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 6
                            height: 6
                            radius: 3
                            color: parent.parent.pill.dot === "green" ? look.green
                                 : parent.parent.pill.dot === "orange" ? look.orange : look.gray
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, 200 - 18 - 6 - 5)
                            elide: Text.ElideRight
                            text: parent.parent.pill.label
                            size: 10.5
                            weight: Font.Medium
                            color: look.secondary
                        }
                    }
                }
            }
        }

        Item {
            width: 360
            implicitHeight: root.peopleCount > 0 ? heartButton.implicitHeight + 18 + 16 : 14
            HeartButton {
                id: heartButton
                visible: root.peopleCount > 0
                y: 18
                anchors.horizontalCenter: parent.horizontalCenter
            }
        }

        Column {
            x: 12
            width: 360 - 24
            spacing: 8
            Repeater {
                model: m.people
                PersonCard {
                    required property var modelData
                    person: modelData
                    width: 360 - 24
                }
            }
            AddSection {
                width: 360 - 24
                state_: rules.addSection(root.peopleCount, root.adding)
                entry: root.entry
                animated: root.animateAdding
                onOpenRequested: root.setAdding(true, true)
                onCancelRequested: root.setAdding(false, true)
                onJoinRequested: root.join()
                onCreateRequested: {
                    m.createCode()
                    root.setAdding(false, false)
                }
                onEntryEdited: text => root.entry = text
            }
        }

        Item {
            width: 360
            visible: root.status.text !== undefined
            implicitHeight: visible ? statusRow.implicitHeight + 12 : 0
            RowLayout {
                id: statusRow
                x: 18
                y: 12
                width: parent.width - 36
                spacing: 8
                Symbol {
                    text: root.status.icon === "hand" ? "touch_app" : "auto_awesome"
                    size: 11
                    color: look.heartDark
                }
                Label {
                    Layout.fillWidth: true
                    text: root.status.text !== undefined ? root.status.text : ""
                    size: 11.5
                    color: look.secondary
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }

        Item {
            width: 360
            implicitHeight: 14 + 1
            Rectangle {
                y: 14
                width: parent.width
                height: 1
                color: look.fade(look.primary, 0.1)
            }
        }

        Item {
            width: 360
            implicitHeight: footer.implicitHeight + 20
            RowLayout {
                id: footer
                x: 18
                y: 10
                width: parent.width - 36
                spacing: 10
                GlossySwitch {
                    text: "Open at login"
                    checked: m.openAtLogin
                    onToggled: value => m.setOpenAtLogin(value)
                }
                // Takes what room is left, so the buttons keep their place at the edge.
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideRight
                    text: "Haptics " + m.hapticsLevel
                    size: 10.5
                    color: look.tertiary
                }
                CircleButton {
                    symbol: "sync"
                    tooltip: "Check for updates"
                    onClicked: desktop.checkForUpdates()
                }
                CircleButton {
                    symbol: "power_settings_new"
                    tooltip: "Quit Thrumlet"
                    Accessible.name: "Quit Thrumlet"
                    onClicked: desktop.quit()
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: root.framed
        color: "transparent"
        border.width: 1
        border.color: look.fade(look.primary, 0.22)
    }
}
