// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls.Basic as Controls
import Thrumlet

// The card's small menu, drawn in the window's colours and kept inside the window.
Controls.Menu {
    id: menu
    property string code
    signal recordRequested()

    // One entry; a destructive one is written in red.
    component Entry: Controls.MenuItem {
        id: entry
        property bool destructive: false
        objectName: "menuItem-" + text
        implicitHeight: 26
        contentItem: Text {
            text: entry.text
            font: Look.r(Theme.controlSize, Font.Medium)
            color: entry.destructive ? "#e0362c" : Look.primary
            leftPadding: 6
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 4
            color: entry.highlighted ? Look.fade(Look.heartLight, 0.25) : "transparent"
        }
    }

    margins: 4
    padding: 4
    background: Rectangle {
        implicitWidth: 180
        radius: 7
        color: Look.dark ? Qt.lighter(Look.windowBackground, 1.25) : "white"
        border.color: Look.fade(Look.primary, 0.15)
    }

    Entry {
        text: qsTr("Copy invite for %1").arg(menu.code)
        onTriggered: DesktopActions.copyText(ViewModel.inviteText(menu.code))
    }
    Entry {
        text: qsTr("Show QR code")
        onTriggered: DesktopActions.showQrCode(menu.code)
    }
    Entry {
        text: qsTr("Tap a rhythm…")
        onTriggered: menu.recordRequested()
    }
    Controls.MenuSeparator {
        contentItem: Rectangle {
            implicitHeight: 1
            color: Look.fade(Look.primary, 0.12)
        }
    }
    Entry {
        destructive: true
        text: qsTr("Remove")
        onTriggered: ViewModel.remove(menu.code)
    }
}
