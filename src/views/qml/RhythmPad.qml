// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Thrumlet

// Where a rhythm is tapped for one person, heard back, and then sent, kept under a name or
// tapped again. Presses anywhere on it, the space bar and the touchpad's clicks are taps.
Item {
    id: pad
    objectName: "rhythmPad"
    required property RhythmTaking taking
    required property string code
    property bool naming: false
    property string name: ""
    readonly property bool done: taking.code !== ""
    readonly property bool roomToKeep: ViewModel.rhythms.length < ViewModel.rhythmsAtMost
        || isKept(taking.code)
    signal ended()

    implicitHeight: 34
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat && pad.taking.taking) {
            pad.taking.tap()
            event.accepted = true
        }
    }

    function isKept(id: string): bool {
        for (const kept of ViewModel.rhythms) {
            if (kept.id === id)
                return true
        }
        return false
    }

    function keep() {
        if (ViewModel.keepRhythm(taking.code, name))
            ended()
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.quietFill
        border.width: 1
        border.color: pad.taking.taking ? Look.fade(Look.heartLight, 0.7) : "transparent"
    }
    MouseArea {
        anchors.fill: parent
        enabled: pad.taking.taking
        onPressed: {
            pad.forceActiveFocus()
            pad.taking.tap()
        }
    }
    RowLayout {
        x: 10
        width: parent.width - 16
        height: parent.height
        spacing: 6

        // The longest rhythm from left to right, each tap a dot where it fell.
        Item {
            id: track
            objectName: "rhythmTrack"
            visible: !pad.naming
            Layout.fillWidth: true
            Layout.fillHeight: true
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                visible: !hint.visible
                width: parent.width
                height: 2
                radius: 1
                color: Look.fade(Look.primary, 0.12)
            }
            // Time running since the first tap, while more can come.
            Rectangle {
                id: elapsed
                anchors.verticalCenter: parent.verticalCenter
                height: 2
                radius: 1
                color: Look.fade(Look.heartLight, 0.8)
                visible: pad.taking.taking && pad.taking.count > 0
                NumberAnimation on width {
                    id: running
                    running: false
                    from: 0
                    to: track.width
                    duration: 4000
                }
            }
            Connections {
                target: pad.taking
                function onChanged() {
                    if (pad.taking.taking && pad.taking.count === 1 && !running.running)
                        running.restart()
                    else if (!pad.taking.taking)
                        running.stop()
                }
            }
            Repeater {
                model: pad.taking.beats
                Rectangle {
                    required property real modelData
                    x: modelData * (parent.width - width)
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: Look.heartDark
                }
            }
            Label {
                id: hint
                objectName: "rhythmHint"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                visible: pad.taking.taking && pad.taking.count === 0
                text: qsTr("Tap a rhythm here or with the space bar")
                size: Theme.detailSize
                color: Look.secondary
                elide: Text.ElideRight
            }
        }

        Rectangle {
            visible: pad.naming
            Layout.fillWidth: true
            implicitHeight: field.implicitHeight + 8
            radius: 6
            color: Look.windowBackground
            TextInput {
                id: field
                objectName: "rhythmNameField"
                x: 6
                y: 4
                width: parent.width - 12
                text: pad.name
                font: Look.r(Theme.detailSize, Font.Medium)
                color: Look.primary
                selectionColor: Look.fade(Look.heartLight, 0.5)
                maximumLength: 40
                clip: true
                onTextEdited: pad.name = text
                onAccepted: pad.keep()
                Accessible.name: qsTr("Name")
                Label {
                    text: qsTr("Name")
                    size: Theme.detailSize
                    weight: Font.Medium
                    color: Look.tertiary
                    visible: field.text.length === 0
                }
            }
        }

        CircleButton {
            objectName: "playRhythm"
            visible: pad.done && !pad.naming
            symbol: "play_arrow"
            tooltip: qsTr("Play it again")
            onClicked: ViewModel.tryRhythm(pad.taking.code)
        }
        CircleButton {
            objectName: "tapAgain"
            visible: pad.done && !pad.naming
            symbol: "refresh"
            tooltip: qsTr("Tap it again")
            onClicked: pad.taking.start()
        }
        PillButton {
            objectName: "keepRhythm"
            visible: pad.done
            text: qsTr("Keep")
            enabled: pad.roomToKeep && (!pad.naming || pad.name.trim() !== "")
            onClicked: {
                if (!pad.naming) {
                    pad.naming = true
                    field.forceActiveFocus()
                } else {
                    pad.keep()
                }
            }
            HoverHandler { id: keepHover }
            Tip {
                shown: keepHover.hovered && !pad.roomToKeep
                text: qsTr("%n rhythms are kept already: remove one to keep this one", "",
                           ViewModel.rhythmsAtMost)
            }
        }
        PillButton {
            objectName: "sendRhythm"
            visible: pad.done && !pad.naming
            text: qsTr("Send")
            prominent: true
            onClicked: {
                ViewModel.send(pad.taking.code, pad.code)
                pad.ended()
            }
        }
        CircleButton {
            objectName: "closeRhythm"
            symbol: "close"
            tooltip: pad.naming ? qsTr("Back") : qsTr("Cancel")
            onClicked: {
                if (pad.naming)
                    pad.naming = false
                else
                    pad.ended()
            }
        }
    }
}
