import QtQuick

// A damped spring given by response (seconds) and damping fraction, starting at rest.
NumberAnimation {
    property real response: 0.5
    property real dampingFraction: 0.8

    duration: look.springDuration(response, dampingFraction)
    easing.type: Easing.BezierSpline
    easing.bezierCurve: look.springCurve(response, dampingFraction)
}
