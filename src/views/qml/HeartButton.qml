// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet

// The large heart: sends the first pattern to the quick-send target and beats. Held, it asks
// for a rhythm to be tapped for the target; while one is tapped, its presses are taps.
Column {
    id: heart
    // The pulse: each step sets a new target that the disc springs towards.
    property alias scale: pulse.target
    property bool ring: false
    property bool ringAnimated: false
    property real hoverAmount: area.containsMouse ? 1 : 0
    readonly property string target: PeopleModel.quickSendCode
    property RhythmTaking taking: null
    signal recordRequested()

    spacing: 12
    Behavior on hoverAmount { EaseOut { duration: 200 } }
    Spring {
        id: pulse
        target: 1.0
        response: 0.16
        dampingFraction: 0.5
    }

    function beat() {
        ringAnimated = false
        ring = false
        ringStart.restart()
        for (const [delay, value] of [[0, 1.14], [140, 0.97], [260, 1.09], [400, 1.0]])
            later(delay, () => { heart.scale = value })
    }

    // The ring starts over from its small, opaque self on the next turn of the event loop.
    Timer {
        id: ringStart
        interval: 0
        onTriggered: {
            heart.ringAnimated = true
            heart.ring = true
        }
    }

    function later(delay, action) {
        const timer = Qt.createQmlObject("import QtQuick; Timer {}", heart)
        timer.interval = delay
        timer.triggered.connect(() => { action(); timer.destroy() })
        timer.start()
    }

    Item {
        id: face
        objectName: "heartFace"
        width: 92
        height: 92
        anchors.horizontalCenter: parent.horizontalCenter
        scale: pulse.value * (1 + 0.03 * heart.hoverAmount)
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Send a heartbeat")

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Look.heartLight
            opacity: heart.ring ? 0 : 0.6
            scale: heart.ring ? 1.55 : 1.0
            Behavior on opacity { enabled: heart.ringAnimated; EaseOut { duration: 900 } }
            Behavior on scale { enabled: heart.ringAnimated; EaseOut { duration: 900 } }
        }
        // Two shadows cross-fade for hovering rather than re-blurring on every frame.
        Repeater {
            model: [{ alpha: 0.35, blur: 12, shown: 1 - heart.hoverAmount },
                    { alpha: 0.55, blur: 18, shown: heart.hoverAmount }]
            SoftShadow {
                required property var modelData
                anchors.fill: parent
                anchors.margins: -spread
                anchors.topMargin: -spread + 6
                anchors.bottomMargin: -spread - 6
                color: Look.fade(Look.heartDark, modelData.alpha)
                blur: modelData.blur
                opacity: modelData.shown
            }
        }
        GradientShape {
            anchors.fill: parent
            from: Look.heartLight
            to: Look.heartDark
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 4
            radius: width / 2
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.38) }
                GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0) }
            }
        }
        Symbol {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 1
            text: "favorite"
            size: Theme.heartSymbolSize
            color: Qt.rgba(0, 0, 0, 0.15)
        }
        Symbol {
            anchors.centerIn: parent
            text: "favorite"
            size: Theme.heartSymbolSize
            weight: Font.DemiBold
            color: "white"
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            // Only the disc counts, not the corners of its square.
            containmentMask: QtObject {
                function contains(point: point): bool {
                    return Math.hypot(point.x - 46, point.y - 46) <= 46
                }
            }
            pressAndHoldInterval: 600
            onPressAndHold: {
                if (heart.target !== "" && !heart.taking)
                    heart.recordRequested()
            }
            onPressed: {
                if (heart.taking && heart.taking.taking)
                    heart.taking.tap()
            }
            onClicked: {
                if (heart.target === "" || heart.taking)
                    return
                ViewModel.send(ViewModel.patterns[0].id, heart.target)
                heart.beat()
            }
        }
        Tip {
            shown: area.containsMouse
            text: qsTr("Send a heartbeat, or hold to tap a rhythm of your own")
        }
    }
    Column {
        width: Theme.menuWidth - 2 * Theme.sideInset
        spacing: 2
        anchors.horizontalCenter: parent.horizontalCenter
        Label {
            objectName: "heartCaption"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: ViewRules.heartCaption(heart.target, PeopleModel.quickSendName)
            size: Theme.headingSize
            weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Label {
            objectName: "heartHint"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: ViewRules.heartHint(ViewModel.touchMonitoring, ViewModel.quickSendKeyHeld)
            size: Theme.detailSize
            color: Look.secondary
            wrapMode: Text.WordWrap
            HoverHandler { id: hintHover }
            Tip {
                shown: hintHover.hovered
                text: ViewRules.heartHintTooltip(ViewModel.quickSendKeyHeld)
            }
        }
    }
}
