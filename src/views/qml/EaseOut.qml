// SPDX-License-Identifier: MIT
import QtQuick

// The standard ease-out curve.
NumberAnimation {
    easing.type: Easing.BezierSpline
    easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1.0, 1.0]
}
