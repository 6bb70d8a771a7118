// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Layouts
import Thrumlet

// One paired person: who, whether they are there, a chip per pattern and a small menu, and
// under them the rhythms kept here, or the pad while a rhythm is tapped for this person.
// A delegate of PeopleModel: every required property below is one of its roles.
Item {
    id: card
    objectName: "card-" + code
    required property string code
    required property string name
    required property string initials
    required property string presenceLine
    required property string connectionLine
    required property string connectionTip
    required property int dot
    required property string badge
    required property string badgeTooltip
    required property bool target
    required property string receiptLine
    property real hoverAmount: hover.hovered ? 1 : 0
    // Set while a rhythm is tapped for this person.
    property RhythmTaking taking: null
    signal recordRequested()
    signal recordingEnded()

    implicitHeight: row.implicitHeight + 2 * 10 + (extras.visible ? extras.implicitHeight + 8 : 0)
    Behavior on hoverAmount { EaseOut { duration: 150 } }

    Rectangle {
        anchors.fill: parent
        radius: Theme.cardRadius
        color: Look.fade(Look.primary, 0.045 + 0.03 * card.hoverAmount)
    }
    Rectangle {
        anchors.fill: parent
        radius: Theme.cardRadius
        color: "transparent"
        border.width: 1.2
        border.color: card.target ? Look.fade(Look.heartLight, 0.6) : "transparent"
    }
    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        onClicked: ViewModel.select(card.code)
    }
    RowLayout {
        id: row
        x: Theme.cardInset
        y: 10
        width: parent.width - 2 * Theme.cardInset
        spacing: 12

        Avatar {
            initials: card.initials
            code: card.code
            dot: card.dot
        }
        Column {
            id: texts
            spacing: 2
            Layout.fillWidth: true
            readonly property real badgeRoom: badgeBox.visible ? badgeBox.width + 6 : 0
            // The whole key where the presence line keeps room beside it, else only its last
            // key after a keyboard symbol: the line is what the card is for.
            readonly property bool compactBadge: presenceLabel.implicitWidth + 6 + wholeBadge.width
                                                 + 8 > width
            // All that is left beside the chips, so they keep to the right edge and the texts
            // get every point there is.
            Layout.preferredWidth: 0
            clip: true
            Label {
                id: nameLine
                objectName: "cardName"
                width: texts.width
                text: card.name
                size: Theme.nameSize
                weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Row {
                id: presenceRow
                spacing: 6
                // Without a connection nothing is known of the partner: the line says why
                // instead, in the room the key would take.
                readonly property bool down: card.connectionLine !== ""
                // Where room is short the presence text gives way, so the key stays readable.
                Label {
                    id: presenceLabel
                    objectName: "presenceLine"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, texts.width - texts.badgeRoom)
                    elide: Text.ElideRight
                    text: presenceRow.down ? card.connectionLine : card.presenceLine
                    size: Theme.detailSize
                    color: presenceRow.down ? Look.orange : Look.secondary
                    HoverHandler { id: presenceHover }
                    Tip {
                        objectName: "connectionTip"
                        shown: presenceHover.hovered
                        text: card.connectionTip
                    }
                }
                Rectangle {
                    id: badgeBox
                    visible: card.badge !== "" && !presenceRow.down
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeRow.implicitWidth + 8
                    height: badgeText.implicitHeight + 3
                    radius: 4
                    color: Look.fade(Look.primary, 0.07)
                    TextMetrics {
                        id: wholeBadge
                        font: badgeText.font
                        text: card.badge
                    }
                    Row {
                        id: badgeRow
                        anchors.centerIn: parent
                        spacing: 2
                        Symbol {
                            objectName: "badgeKeyboard"
                            visible: texts.compactBadge
                            anchors.verticalCenter: parent.verticalCenter
                            text: "keyboard"
                            size: Theme.badgeSize + 2
                            color: Look.secondary
                        }
                        Label {
                            id: badgeText
                            objectName: "badge"
                            text: texts.compactBadge
                                ? card.badge.slice(card.badge.lastIndexOf("+") + 1) : card.badge
                            size: Theme.badgeSize
                            weight: Font.DemiBold
                            color: Look.secondary
                        }
                    }
                    HoverHandler { id: badgeHover }
                    Tip {
                        shown: badgeHover.hovered
                        text: card.badgeTooltip
                    }
                }
            }
            Label {
                objectName: "receiptLine"
                visible: text !== ""
                width: texts.width
                elide: Text.ElideRight
                text: card.receiptLine
                size: Theme.detailSize
                color: Look.tertiary
            }
        }
        Row {
            spacing: 3
            Repeater {
                model: ViewModel.patterns
                PatternChip {
                    required property var modelData
                    pattern: modelData
                    onActivated: ViewModel.send(modelData.id, card.code)
                }
            }
        }
        Item {
            id: menuSpot
            implicitWidth: 18
            implicitHeight: 18
            Symbol {
                anchors.centerIn: parent
                text: "more_horiz"
                size: 15
                color: Look.secondary
                opacity: 0.35 + 0.65 * card.hoverAmount
            }
            MouseArea {
                objectName: "menuButton"
                anchors.fill: parent
                onClicked: menu.popup(menuSpot, menuSpot.width - menu.width, menuSpot.height)
            }
            CardMenu {
                id: menu
                code: card.code
                onRecordRequested: card.recordRequested()
            }
        }
    }
    Item {
        id: extras
        x: Theme.cardInset
        y: row.y + row.height + 8
        width: parent.width - 2 * Theme.cardInset
        visible: card.taking !== null || ViewModel.rhythms.length > 0
        implicitHeight: card.taking ? padLoader.implicitHeight : keptRhythms.implicitHeight
        Loader {
            id: padLoader
            width: parent.width
            active: card.taking !== null
            // Qt 6.4's qmllint does not find the card's id inside this component; the engine
            // does, and the views tests press this path.
            // qmllint disable unqualified
            sourceComponent: RhythmPad {
                taking: card.taking
                code: card.code
                onEnded: card.recordingEnded()
            }
            // qmllint enable unqualified
        }
        // Wraps onto more lines rather than running past the card.
        Flow {
            id: keptRhythms
            objectName: "keptRhythms"
            width: parent.width
            visible: card.taking === null
            spacing: 4
            Repeater {
                model: ViewModel.rhythms
                RhythmChip {
                    required property var modelData
                    rhythm: modelData
                    onActivated: ViewModel.send(modelData.id, card.code)
                    onRemoveRequested: ViewModel.removeRhythm(modelData.id)
                }
            }
        }
    }
}
