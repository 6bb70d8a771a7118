// SPDX-License-Identifier: MIT
#include "shell/qr_code_window.h"

#include "shell/qr_code.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace thrumlet {

namespace {

// Large enough modules for a phone held at arm's length.
constexpr int moduleSize = 6;
// Height of the strip added to the window below the picture.
constexpr int captionHeight = 64;
constexpr int captionMargin = 16;

// The app's own face where it is installed, as in its other windows.
QFont captionFont() {
    QFont font(QStringLiteral("Quicksand"));
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

// The caption depends on whether the picture is null, so picture_ must stay declared before
// caption_ in the class. The link is what gets encoded; the code appears only in the texts.
QrCodeWindow::QrCodeWindow(const QString& code, const QString& link)
    : picture_(qrCodeImage(link, moduleSize)),
      caption_(
          picture_.isNull()
              ? QCoreApplication::translate(
                    "QrCodeWindow", "This invitation is too long for a QR code. Copy it instead.")
              : QCoreApplication::translate(
                    "QrCodeWindow", "Point a phone's camera here to open the invitation to %1.")
                    .arg(code)) {
    setTitle(QCoreApplication::translate("QrCodeWindow", "Invitation to %1").arg(code));
    setFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
             Qt::CustomizeWindowHint);
    // A QR code 37 modules wide gives (37 + 8) * 6 = 270 pixels, so a window of 270 by 334;
    // without a picture it is 240 by 304.
    const int side = picture_.isNull() ? 240 : picture_.width();
    const QSize size(side, side + captionHeight);
    // Equal limits fix the size, which keeps the picture at one image pixel per unit and the
    // caption in its place.
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
}

void QrCodeWindow::showCentred() {
    // With no screen the position is left as it was.
    if (const QScreen* screen = this->screen())
        setPosition(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    requestActivate();
}

void QrCodeWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(), size()), Qt::white);
    // A null picture draws nothing, which leaves just the caption on white.
    painter.drawImage(QPoint(), picture_);
    painter.setPen(QColor(60, 60, 60));
    painter.setFont(captionFont());
    // For a picture 270 high the caption starts at 262, 8 pixels into the 24 of the quiet zone,
    // and ends at 326 of 334. Without a picture it starts at 152 - 8 = 144.
    const int top = picture_.isNull() ? height() / 2 : picture_.height();
    // The quiet zone already leaves room above the caption.
    const QRect caption(captionMargin, top - captionMargin / 2, width() - 2 * captionMargin,
                        captionHeight);
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, caption_);
}

void QrCodeWindow::keyPressEvent(QKeyEvent* event) {
    // Escape and both Enter keys close the window; other keys go on to the base class.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter)
        close();
    else
        QRasterWindow::keyPressEvent(event);
}

} // namespace thrumlet
