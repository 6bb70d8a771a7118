// SPDX-License-Identifier: MIT
import QtQuick

// Text in the rounded font.
Text {
    property real size: 13
    property int weight: Font.Normal

    font: look.r(size, weight)
    color: look.primary
    textFormat: Text.PlainText
}
