// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet

// Text in the rounded font.
Text {
    property real size: Theme.headingSize
    property int weight: Font.Normal

    font: Look.r(size, weight)
    color: Look.primary
    textFormat: Text.PlainText
}
