// SPDX-License-Identifier: MIT
import QtQuick

// One symbol of the icon font, named by its ligature ("favorite", "more_horiz").
Text {
    property real size: 13
    property int weight: Font.Normal

    font: look.symbol(size, weight)
    color: look.primary
    textFormat: Text.PlainText
}
