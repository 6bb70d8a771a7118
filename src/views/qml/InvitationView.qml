// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet
import QtQuick.Layouts

// What an opened invitation link is about to do: the code and the server it meets on, whether
// that server is new here, then Join or Cancel.
Item {
    id: invitation
    property int stage: View.Confirming
    property string code
    property string host
    property bool newServer
    // Why the link or its server cannot be used, or what is happening now.
    property string message
    readonly property bool canJoin: stage === View.Confirming || stage === View.ServerProblem
    readonly property bool aboutALink: stage !== View.Refused
    signal joinRequested()
    signal closeRequested()

    implicitWidth: Theme.noticeWidth
    implicitHeight: content.implicitHeight + 48
    width: Theme.noticeWidth
    focus: true
    Keys.onReturnPressed: invitation.canJoin ? invitation.joinRequested() : invitation.closeRequested()
    Keys.onEnterPressed: invitation.canJoin ? invitation.joinRequested() : invitation.closeRequested()
    Keys.onEscapePressed: invitation.closeRequested()

    Column {
        id: content
        x: 24
        y: 24
        width: Theme.noticeWidth - 48
        spacing: 14

        Text {
            width: parent.width
            text: invitation.aboutALink ? qsTr("Join this invitation?") : qsTr("This link can't be used")
            font: Look.r(Theme.titleSize, Font.Bold)
            color: Look.primary
            wrapMode: Text.WordWrap
        }

        GridLayout {
            visible: invitation.aboutALink
            width: parent.width
            columns: 2
            columnSpacing: 12
            rowSpacing: 6
            Text {
                text: qsTr("Code")
                font: Look.r(Theme.bodySize)
                color: Look.secondary
            }
            Text {
                objectName: "invitationCode"
                Layout.fillWidth: true
                text: invitation.code
                textFormat: Text.PlainText
                font: Look.r(Theme.nameSize, Font.DemiBold)
                color: Look.primary
                elide: Text.ElideRight
            }
            Text {
                text: qsTr("Server")
                font: Look.r(Theme.bodySize)
                color: Look.secondary
            }
            Text {
                objectName: "invitationHost"
                Layout.fillWidth: true
                // From the link: shown as it is, never as markup.
                text: invitation.host
                textFormat: Text.PlainText
                font: Look.r(Theme.nameSize, Font.DemiBold)
                color: Look.primary
                elide: Text.ElideMiddle
            }
        }

        Text {
            objectName: "invitationServerNote"
            visible: invitation.aboutALink && invitation.stage === View.Confirming
            width: parent.width
            text: invitation.newServer
                  ? qsTr("This computer has not used this server before. Join only if you know who sent you the link.")
                  : qsTr("This computer already meets people on this server.")
            font: Look.r(Theme.bodySize)
            color: Look.secondary
            wrapMode: Text.WordWrap
        }

        Text {
            objectName: "invitationMessage"
            visible: invitation.message !== ""
            width: parent.width
            text: invitation.message
            textFormat: Text.PlainText
            font: Look.r(Theme.bodySize, invitation.stage === View.Checking ? Font.Normal : Font.DemiBold)
            color: invitation.stage === View.Checking ? Look.secondary : Look.primary
            wrapMode: Text.WordWrap
        }

        RowLayout {
            width: parent.width
            spacing: 10
            Item { Layout.fillWidth: true }
            PillButton {
                objectName: "invitationCancel"
                text: invitation.canJoin || invitation.stage === View.Checking ? qsTr("Cancel") : qsTr("OK")
                onClicked: invitation.closeRequested()
            }
            PillButton {
                objectName: "invitationJoin"
                visible: invitation.aboutALink && invitation.stage !== View.AlreadyPaired
                enabled: invitation.canJoin
                text: invitation.stage === View.ServerProblem ? qsTr("Try again") : qsTr("Join")
                prominent: true
                onClicked: invitation.joinRequested()
            }
        }
    }
}
