// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet

// One symbol of the icon font, named by its ligature ("favorite", "more_horiz").
Text {
    property real size: Theme.headingSize
    property int weight: Font.Normal

    font: Look.symbol(size, weight)
    color: Look.primary
    textFormat: Text.PlainText
}
