// SPDX-License-Identifier: MIT
#pragma once

#include <QRasterWindow>

namespace thrumlet {

// A few lines of text beside a tray icon, for trays that leave tool tips to the icon's window.
class TrayToolTip : public QRasterWindow {
public:
    TrayToolTip();

    // Shows `text`, its lines parted by line breaks, under the icon at `icon` (above it near the
    // screen's bottom).
    void showFor(const QString& text, QRect icon);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace thrumlet
