// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Thrumlet

// The whole menu window: header, heart, people, adding, status line and footer.
Item {
    id: root
    property bool adding: false
    property string entry: ""
    property bool animateAdding: false
    // A popup without a window frame draws its own edge.
    property bool framed: false
    readonly property int peopleCount: ViewModel.peopleCount
    // The person a rhythm is being tapped for, or nobody.
    property string recordingFor: ""
    readonly property string statusText: ViewRules.statusText(ViewModel.last, ViewModel.pendingCount, ViewModel.touchMonitoring, ViewModel.serverProblem)
    readonly property int statusIcon: ViewRules.statusIcon(ViewModel.last, ViewModel.pendingCount, ViewModel.serverProblem)

    implicitWidth: Theme.menuWidth
    implicitHeight: column.implicitHeight
    width: Theme.menuWidth

    function setAdding(value: bool, animated: bool) {
        animateAdding = animated
        adding = value
    }

    function startRecording(code: string) {
        if (code === "")
            return
        recordingFor = code
        rhythmTaking.start()
    }

    function endRecording() {
        rhythmTaking.cancel()
        recordingFor = ""
    }

    RhythmTaking {
        id: rhythmTaking
        // Heard back at once, for a check before it is sent or kept.
        onFinished: code => ViewModel.tryRhythm(code)
    }

    function join() {
        if (!ViewRules.joinEnabled(entry))
            return
        // A pasted invitation link shows what it would do before anything is saved.
        if (ViewRules.isInvitationLink(entry))
            DesktopActions.openInvitation(entry)
        else
            ViewModel.add(entry, false)
        entry = ""
        setAdding(false, false)
    }

    Column {
        id: column
        width: Theme.menuWidth

        Item {
            width: Theme.menuWidth
            implicitHeight: header.implicitHeight + 16
            RowLayout {
                id: header
                x: Theme.sideInset
                y: 16
                width: parent.width - 2 * Theme.sideInset
                Column {
                    spacing: 1
                    Label {
                        text: "Thrumlet"
                        size: Theme.titleSize
                        weight: Font.Bold
                    }
                    Label {
                        text: qsTr("Feel each other, quietly.")
                        size: Theme.bodySize
                        color: Look.secondary
                    }
                }
                Item { Layout.fillWidth: true }
                Rectangle {
                    id: pill
                    readonly property int dot: ViewRules.pillDot(ViewModel.allConnected, root.peopleCount)
                    readonly property real widest: 200
                    implicitWidth: pillRow.implicitWidth + 18
                    implicitHeight: pillRow.implicitHeight + 8
                    // A long summary is cut short rather than pushing the title aside.
                    Layout.maximumWidth: widest
                    clip: true
                    radius: height / 2
                    color: Theme.quietFill
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 5
                        Rectangle {
                            id: pillDot
                            anchors.verticalCenter: parent.verticalCenter
                            width: 6
                            height: 6
                            radius: 3
                            color: pill.dot === View.Green ? Look.green
                                 : pill.dot === View.Orange ? Look.orange : Look.gray
                        }
                        Label {
                            objectName: "pillLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, pill.widest - 18 - pillDot.width - pillRow.spacing)
                            elide: Text.ElideRight
                            text: ViewRules.pillLabel(ViewModel.connectionSummary, ViewModel.allConnected, root.peopleCount)
                            size: Theme.smallSize
                            weight: Font.Medium
                            color: Look.secondary
                        }
                    }
                }
            }
        }

        Item {
            width: Theme.menuWidth
            implicitHeight: root.peopleCount > 0 ? heartButton.implicitHeight + 18 + 16 : 14
            HeartButton {
                id: heartButton
                visible: root.peopleCount > 0
                taking: root.recordingFor !== "" && root.recordingFor === target ? rhythmTaking : null
                onRecordRequested: root.startRecording(target)
                y: 18
                anchors.horizontalCenter: parent.horizontalCenter
            }
        }

        Column {
            x: Theme.cardInset
            width: Theme.menuWidth - 2 * Theme.cardInset
            spacing: 8
            Repeater {
                model: PeopleModel
                // Qt 6.4's qmllint does not find this file's ids inside this delegate; the
                // engine does, and the views tests press these paths.
                // qmllint disable unqualified
                PersonCard {
                    width: Theme.menuWidth - 2 * Theme.cardInset
                    taking: root.recordingFor === code ? rhythmTaking : null
                    onRecordRequested: root.startRecording(code)
                    onRecordingEnded: root.endRecording()
                }
                // qmllint enable unqualified
            }
            AddSection {
                width: Theme.menuWidth - 2 * Theme.cardInset
                mode: ViewRules.addSection(root.peopleCount, root.adding)
                entry: root.entry
                animated: root.animateAdding
                onOpenRequested: root.setAdding(true, true)
                onCancelRequested: root.setAdding(false, true)
                onJoinRequested: root.join()
                onCreateRequested: {
                    ViewModel.createCode()
                    root.setAdding(false, false)
                }
                onEntryEdited: text => root.entry = text
            }
        }

        Item {
            width: Theme.menuWidth
            visible: root.statusText !== ""
            implicitHeight: visible ? statusRow.implicitHeight + 12 : 0
            RowLayout {
                id: statusRow
                x: Theme.sideInset
                y: 12
                width: parent.width - 2 * Theme.sideInset
                spacing: 8
                Symbol {
                    text: root.statusIcon === View.Hand ? "touch_app"
                          : root.statusIcon === View.ServerProblem ? "cloud_off" : "auto_awesome"
                    size: Theme.detailSize
                    color: Look.heartDark
                }
                Label {
                    objectName: "statusText"
                    Layout.fillWidth: true
                    text: root.statusText
                    size: Theme.bodySize
                    color: Look.secondary
                    wrapMode: Text.WordWrap
                    // A server problem says what to do as well.
                    maximumLineCount: root.statusIcon === View.ServerProblem ? 4 : 2
                    elide: Text.ElideRight
                }
            }
        }

        Item {
            width: Theme.menuWidth
            implicitHeight: 14 + 1
            Rectangle {
                y: 14
                width: parent.width
                height: 1
                color: Look.fade(Look.primary, 0.1)
            }
        }

        Item {
            width: Theme.menuWidth
            implicitHeight: footer.implicitHeight + footerSettings.implicitHeight + 28
            RowLayout {
                id: footer
                x: Theme.sideInset
                anchors.top: footerSettings.bottom
                anchors.topMargin: 8
                width: parent.width - 2 * Theme.sideInset
                spacing: 10
                GlossySwitch {
                    text: qsTr("Open at login")
                    checked: ViewModel.openAtLogin
                    onToggled: value => ViewModel.setOpenAtLogin(value)
                }
                // Takes what room is left, so the buttons keep their place at the edge.
                Label {
                    objectName: "hapticsLevel"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideRight
                    // The level is the model's English name; the words say how a heartbeat is felt.
                    text: ViewModel.hapticsLevel === "Force feedback" ? qsTr("Felt on the touchpad")
                        : ViewModel.hapticsLevel === "Sound" ? qsTr("Felt as a sound")
                        : qsTr("Not felt: no sound output")
                    size: Theme.smallSize
                    color: Look.tertiary
                }
                CircleButton {
                    symbol: "sync"
                    tooltip: qsTr("Check for updates")
                    onClicked: DesktopActions.checkForUpdates()
                }
                CircleButton {
                    symbol: "power_settings_new"
                    tooltip: qsTr("Quit Thrumlet")
                    Accessible.name: qsTr("Quit Thrumlet")
                    onClicked: DesktopActions.quit()
                }
            }
            // What is told to others; the app's own switches and buttons below.
            RowLayout {
                id: footerSettings
                x: Theme.sideInset
                y: 10
                width: parent.width - 2 * Theme.sideInset
                spacing: 10
                GlossySwitch {
                    objectName: "receiptsSwitch"
                    text: qsTr("Tell them when I feel it")
                    checked: ViewModel.sendsReceipts
                    onToggled: value => ViewModel.setSendsReceipts(value)
                }
                Item { Layout.fillWidth: true }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: root.framed
        color: "transparent"
        border.width: 1
        border.color: Look.fade(Look.primary, 0.22)
    }
}
