// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Shapes
import "geometry.js" as Geometry

// A rounded rectangle (capsule or circle with a negative radius) filled with a two-colour
// linear gradient between two points given in fractions of the size.
Shape {
    id: shape
    property color from
    property color to
    property real radius: -1
    property point start: Qt.point(0, 0)
    property point end: Qt.point(1, 1)

    antialiasing: true
    ShapePath {
        strokeColor: "transparent"
        strokeWidth: 0
        fillGradient: LinearGradient {
            x1: shape.start.x * shape.width
            y1: shape.start.y * shape.height
            x2: shape.end.x * shape.width
            y2: shape.end.y * shape.height
            GradientStop { position: 0; color: shape.from }
            GradientStop { position: 1; color: shape.to }
        }
        PathSvg { path: Geometry.roundedRect(0, 0, shape.width, shape.height, shape.radius) }
    }
}
