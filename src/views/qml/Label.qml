// SPDX-License-Identifier: MIT
import QtQuick
import Thrumlet

// Text in the rounded font, read out by screen readers as it stands.
Text {
    property real size: Theme.headingSize
    property int weight: Font.Normal

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    font: Look.r(size, weight)
    color: Look.primary
    textFormat: Text.PlainText
}
