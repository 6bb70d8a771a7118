// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QRasterWindow>

namespace thrumlet {

// A small window with one invitation's link as a QR code, for a phone's camera, and a line
// that says what it is. Black on white in either appearance: scanners want it so.
class QrCodeWindow : public QRasterWindow {
    Q_OBJECT

public:
    QrCodeWindow(const QString& code, const QString& link);

    // Shows it in the middle of the screen, in front.
    void showCentred();
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QImage picture_;
    QString caption_;
};

} // namespace thrumlet
