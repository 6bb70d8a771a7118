// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Thrumlet

// One paired person: who, whether they are there, a chip per pattern and a small menu.
Item {
    id: card
    objectName: "card-" + code
    required property var person
    readonly property string code: person.code
    // partner() reads the presence map, so re-ask whenever it changes.
    readonly property var meta: { m.presence; return m.partner(code) }
    readonly property bool online: Object.keys(meta).length > 0
    readonly property bool active: rules.isActive(meta)
    readonly property bool target: rules.isTarget(m.people, m.hotkeyCode, code)
    readonly property var badge: rules.badge(m.people, code, m.shortcuts)
    property real hoverAmount: hover.hovered ? 1 : 0

    implicitHeight: row.implicitHeight + 20
    Behavior on hoverAmount { EaseOut { duration: 150 } }

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: look.fade(look.primary, 0.045 + 0.03 * card.hoverAmount)
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: "transparent"
        border.width: 1.2
        border.color: card.target ? look.fade(look.heartLight, 0.6) : "transparent"
    }
    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        onClicked: m.select(card.code)
    }
    RowLayout {
        id: row
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 12

        Avatar {
            name: card.person.name
            code: card.code
            online: card.online
            active: card.active
        }
        Column {
            id: texts
            spacing: 2
            Layout.fillWidth: true
            readonly property real badgeRoom: badgeBox.visible ? badgeBox.width + 6 : 0
            readonly property real naturalWidth: Math.ceil(Math.max(
                nameLine.implicitWidth, presenceLabel.implicitWidth + badgeRoom))
            // All it needs when there is room; the spacer beside it takes only what is left.
            Layout.preferredWidth: naturalWidth
            Layout.maximumWidth: naturalWidth
            clip: true
            Label {
                id: nameLine
                width: texts.width
                text: card.person.name !== undefined ? card.person.name : "Waiting to join"
                size: 13.5
                weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Row {
                id: presenceRow
                spacing: 6
                // Where room is short the presence text gives way, so the key stays readable.
                Label {
                    id: presenceLabel
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, texts.width - texts.badgeRoom)
                    elide: Text.ElideRight
                    text: { m.pushable; return rules.presenceLine(card.person, card.meta, m.pushable[card.code] === true) }
                    size: 11
                    color: look.secondary
                }
                Rectangle {
                    id: badgeBox
                    visible: card.badge.text !== undefined
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeText.implicitWidth + 8
                    height: badgeText.implicitHeight + 3
                    radius: 4
                    color: look.fade(look.primary, 0.07)
                    Label {
                        id: badgeText
                        anchors.centerIn: parent
                        text: card.badge.text !== undefined ? card.badge.text : ""
                        size: 9
                        weight: Font.DemiBold
                        color: look.secondary
                    }
                    MouseArea {
                        id: badgeArea
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.NoButton
                    }
                    Tip {
                        shown: badgeArea.containsMouse
                        text: card.badge.tooltip !== undefined ? card.badge.tooltip : ""
                    }
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 4
        }
        Row {
            spacing: 3
            Repeater {
                model: m.patterns
                PatternChip {
                    required property var modelData
                    pattern: modelData
                    onActivated: m.send(modelData.id, card.code)
                }
            }
        }
        Item {
            implicitWidth: 18
            implicitHeight: 18
            Symbol {
                anchors.centerIn: parent
                text: "more_horiz"
                size: 15
                color: look.secondary
                opacity: 0.35 + 0.65 * card.hoverAmount
            }
            MouseArea {
                objectName: "menuButton"
                anchors.fill: parent
                onClicked: menu.popup(parent, parent.width - menu.width, parent.height)
            }
            CardMenu {
                id: menu
                code: card.code
            }
        }
    }
}
