// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet
import QtQuick.Layouts

// What an update check found; with a newer version, the way to its download page.
Item {
    id: notice
    property string message
    // The download page of a newer version; empty when there is none.
    property url page
    readonly property bool newer: String(page) !== ""
    signal closeRequested()

    function openPage() {
        Qt.openUrlExternally(notice.page)
        notice.closeRequested()
    }

    implicitWidth: Theme.noticeWidth
    implicitHeight: content.implicitHeight + 48
    width: Theme.noticeWidth
    focus: true
    Keys.onReturnPressed: notice.newer ? notice.openPage() : notice.closeRequested()
    Keys.onEnterPressed: notice.newer ? notice.openPage() : notice.closeRequested()
    Keys.onEscapePressed: notice.closeRequested()

    Column {
        id: content
        x: 24
        y: 24
        width: Theme.noticeWidth - 48
        spacing: 18

        Text {
            objectName: "noticeMessage"
            width: parent.width
            text: notice.message
            // The version in it comes from the release feed: shown as typed, never as markup
            // (rich text would fetch the images it names).
            textFormat: Text.PlainText
            font: Look.system(Theme.headingSize)
            color: Look.primary
            wrapMode: Text.WordWrap
        }

        RowLayout {
            width: parent.width
            spacing: 10
            Item { Layout.fillWidth: true }
            PillButton {
                objectName: "laterButton"
                visible: notice.newer
                text: qsTr("Later")
                onClicked: notice.closeRequested()
            }
            PillButton {
                objectName: "noticeButton"
                text: notice.newer ? qsTr("Open download page") : qsTr("OK")
                prominent: true
                onClicked: notice.newer ? notice.openPage() : notice.closeRequested()
            }
        }
    }
}
