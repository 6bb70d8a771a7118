// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet

// A value that follows `target` like a damped spring (response in seconds, damping fraction),
// starting from where it is, at rest, whenever the target changes.
Item {
    id: spring
    property real target: 0
    property real response: 0.5
    property real dampingFraction: 0.8
    property real value: 0
    property real start: 0
    property real seconds: 0

    visible: false
    Component.onCompleted: value = target
    onTargetChanged: {
        start = value
        motion.restart()
    }
    onSecondsChanged: value = start + (target - start) * Look.springProgress(seconds, response, dampingFraction)

    NumberAnimation {
        id: motion
        target: spring
        property: "seconds"
        from: 0
        to: Look.springDuration(spring.response, spring.dampingFraction) / 1000
        duration: Look.springDuration(spring.response, spring.dampingFraction)
        onStopped: spring.value = spring.target
    }
}
