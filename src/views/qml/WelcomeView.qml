// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet
import QtQuick.Layouts

// The first-run window: where the heart lives, a place for an invitation link (and why one
// is needed when the server of new codes does not work), and one button to close.
Item {
    id: welcome
    signal closeRequested()

    // The pasted link shows what it would do; this window has done its part then.
    function openInvitation() {
        const link = linkField.text.trim()
        if (!ViewRules.isInvitationLink(link))
            return
        DesktopActions.openInvitation(link)
        linkField.text = ""
        welcome.closeRequested()
    }

    implicitWidth: Theme.welcomeWidth
    implicitHeight: content.implicitHeight + 48
    width: Theme.welcomeWidth
    focus: true
    Keys.onReturnPressed: welcome.closeRequested()
    Keys.onEnterPressed: welcome.closeRequested()

    Column {
        id: content
        x: 24
        y: 24
        width: Theme.welcomeWidth - 48
        spacing: 18

        // The drawn panel points at the tray heart; a desktop without a tray has none.
        Item {
            width: parent.width
            visible: DesktopActions.hasTray
            implicitHeight: bar.implicitHeight + 14
            Accessible.ignored: true

            Rectangle {
                id: bar
                width: parent.width
                implicitHeight: barRow.implicitHeight + 16
                radius: 10
                color: Look.fade(Look.primary, 0.05)
                RowLayout {
                    id: barRow
                    x: 14
                    y: 8
                    width: parent.width - 28
                    spacing: 14
                    Item { Layout.fillWidth: true }
                    Rectangle {
                        id: heartSpot
                        implicitWidth: heartSymbol.implicitWidth + 12
                        implicitHeight: heartSymbol.implicitHeight + 12
                        radius: width / 2
                        color: Look.fade(Look.heartDark, 0.14)
                        Symbol {
                            id: heartSymbol
                            anchors.centerIn: parent
                            text: "favorite_border"
                            size: 15
                            weight: Font.DemiBold
                            color: Look.heartDark
                        }
                    }
                    Symbol {
                        text: "wifi"
                        size: Theme.headingSize
                        color: Look.secondary
                    }
                    Symbol {
                        text: "battery_full"
                        size: Theme.headingSize
                        color: Look.secondary
                        rotation: 90
                    }
                    Text {
                        text: "9:41"
                        font: Look.system(Theme.controlSize, Font.DemiBold)
                        color: Look.secondary
                    }
                }
            }
            // Centred under the drawn heart, whatever the widths of the fonts beside it.
            Row {
                x: barRow.x + heartSpot.x + heartSpot.width / 2 - arrow.width / 2
                anchors.bottom: bar.bottom
                anchors.bottomMargin: -24
                spacing: 2
                Symbol {
                    id: arrow
                    anchors.verticalCenter: parent.verticalCenter
                    text: "arrow_upward"
                    size: Theme.bodySize
                    weight: Font.Bold
                    color: Look.heartDark
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Click here")
                    font: Look.system(Theme.bodySize, Font.Bold)
                    color: Look.heartDark
                }
            }
        }

        Column {
            width: parent.width
            spacing: 6
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: DesktopActions.hasTray ? qsTr("Thrumlet lives in your system tray")
                                             : qsTr("Thrumlet lives in its own window")
                font: Look.system(Theme.welcomeTitleSize, Font.Bold)
                color: Look.primary
            }
            Text {
                width: parent.width
                text: DesktopActions.hasTray
                      ? qsTr("Click the ♡ in the system tray, on the panel at the edge of your screen. That's where you send heartbeats and see who's around. Thrumlet starts by itself when you log in.")
                      : qsTr("Your desktop shows no system tray, so Thrumlet opens as a window. Closing it keeps Thrumlet running; open it again from your launcher. That's where you send heartbeats and see who's around. Thrumlet starts by itself when you log in. On GNOME, the AppIndicator extension puts a ♡ in the top bar.")
                font: Look.system(Theme.headingSize)
                color: Look.secondary
                wrapMode: Text.WordWrap
            }
        }

        Column {
            width: parent.width
            spacing: 8
            Text {
                objectName: "welcomeServerProblem"
                width: parent.width
                visible: ViewModel.serverProblem !== ""
                text: ViewModel.serverProblem
                font: Look.system(Theme.headingSize, Font.DemiBold)
                color: Look.heartDark
                wrapMode: Text.WordWrap
            }
            Text {
                width: parent.width
                text: qsTr("Got an invitation link? Paste it here to join.")
                font: Look.system(Theme.headingSize)
                color: Look.secondary
                wrapMode: Text.WordWrap
            }
            RowLayout {
                width: parent.width
                spacing: 8
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: linkField.implicitHeight + 14
                    radius: 8
                    color: Theme.quietFill
                    TextInput {
                        id: linkField
                        objectName: "invitationLinkField"
                        x: 10
                        y: 7
                        width: parent.width - 20
                        font: Look.system(Theme.headingSize)
                        color: Look.primary
                        selectionColor: Look.fade(Look.heartLight, 0.5)
                        clip: true
                        // Return still closes the window while nothing is pasted.
                        onAccepted: text.trim() === "" ? welcome.closeRequested() : welcome.openInvitation()
                        Accessible.name: qsTr("Invitation link")
                        Label {
                            text: "thrumlet://join/…"
                            size: Theme.headingSize
                            color: Look.tertiary
                            visible: linkField.text.length === 0
                        }
                    }
                }
                PillButton {
                    objectName: "openInvitationButton"
                    text: qsTr("Open")
                    enabled: ViewRules.isInvitationLink(linkField.text.trim())
                    onClicked: welcome.openInvitation()
                }
            }
        }

        RowLayout {
            width: parent.width
            Item { Layout.fillWidth: true }
            PillButton {
                text: qsTr("Got it")
                prominent: true
                onClicked: welcome.closeRequested()
            }
        }
    }
}
