// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls.Basic as Controls

// The card's small menu, drawn in the window's colours and kept inside the window.
Controls.Menu {
    id: menu
    property string code

    margins: 4
    padding: 4
    background: Rectangle {
        implicitWidth: 180
        radius: 7
        color: look.dark ? Qt.lighter(look.windowBackground, 1.25) : "white"
        border.color: look.fade(look.primary, 0.15)
    }
    delegate: Controls.MenuItem {
        id: item
        objectName: "menuItem-" + text
        readonly property color textColor: item.action && item.action.destructive === true
                                           ? "#e0362c" : look.primary
        implicitHeight: 26
        contentItem: Text {
            text: item.text
            font: look.r(12.5, Font.Medium)
            color: item.textColor
            leftPadding: 6
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 4
            color: item.highlighted ? look.fade(look.heartLight, 0.25) : "transparent"
        }
    }

    Controls.Action {
        text: "Copy invite for " + menu.code
        onTriggered: desktop.copyText(m.inviteText(menu.code))
    }
    Controls.MenuSeparator {
        contentItem: Rectangle {
            implicitHeight: 1
            color: look.fade(look.primary, 0.12)
        }
    }
    Controls.Action {
        property bool destructive: true
        text: "Remove"
        onTriggered: m.remove(menu.code)
    }
}
