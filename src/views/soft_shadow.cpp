// SPDX-License-Identifier: MIT
#include "views/soft_shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <vector>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// One box pass along rows (step 1) or columns (step = width) of a four-channel buffer.
void boxPass(std::vector<std::uint8_t>& pixels, int length, int lines, int along, int across,
             int radius) {
    // Holds the old values of one line. Results go straight back into pixels, while the sliding
    // sum still has to subtract the unblurred values behind it.
    std::vector<int> line(std::size_t(length) * 4);
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        // Both steps count pixels, not bytes. For columns of an image 10 wide, along is 10 and
        // across is 1: pixel 2 of column 3 is 3 + 2 * 10 = 23, at byte 92.
        const std::size_t base = std::size_t(l) * std::size_t(across);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 4; ++c)
                line[std::size_t(i * 4 + c)] =
                    pixels[(base + std::size_t(i) * std::size_t(along)) * 4 + std::size_t(c)];
        for (int c = 0; c < 4; ++c) {
            int sum = 0;
            // The sum for pixel 0. Places outside the line count as zero, so the blur fades out
            // towards the edges.
            for (int i = -radius; i <= radius; ++i)
                if (i >= 0 && i < length)
                    sum += line[std::size_t(i * 4 + c)];
            for (int i = 0; i < length; ++i) {
                // Divides by the full window even at the edges. The sum is at most 255 * window,
                // so the result fits a byte.
                pixels[(base + std::size_t(i) * std::size_t(along)) * 4 + std::size_t(c)] =
                    std::uint8_t(sum / window);
                // Slides the window by one pixel, which keeps the cost independent of the radius:
                // with radius 1, going from pixel 4 to 5 drops pixel 3 and adds pixel 6.
                const int leaving = i - radius;
                const int entering = i + radius + 1;
                if (leaving >= 0)
                    sum -= line[std::size_t(leaving * 4 + c)];
                if (entering < length)
                    sum += line[std::size_t(entering * 4 + c)];
            }
        }
    }
}

} // namespace

void blurImage(QImage& image, double sigma) {
    if (sigma <= 0 || image.isNull())
        return;
    // Gives the four bytes per pixel that boxPass expects. Premultiplied, so that transparent
    // pixels add no colour of their own to the averages.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    // Copied row by row into a packed buffer, where the pixel below is exactly width further on,
    // as the column pass assumes.
    for (int y = 0; y < height; ++y)
        std::copy_n(image.constScanLine(y), width * 4,
                    pixels.begin() + std::ptrdiff_t(y) * width * 4);
    // Three boxes of this radius have about the variance of the Gaussian.
    const int radius =
        std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    // A box of radius r has the variance r(r + 1) / 3, so three add up to r(r + 1). For sigma 4
    // that gives (sqrt(65) - 1) / 2 = 3.53, rounded to 4.
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(pixels, width, height, 1, width, radius);
        boxPass(pixels, height, width, width, 1, radius);
    }
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.begin() + std::ptrdiff_t(y) * width * 4, width * 4, image.scanLine(y));
}

SoftShadow::SoftShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &SoftShadow::changed, this, [this] { update(); });
}

void SoftShadow::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    emit changed();
}

void SoftShadow::setBlur(qreal blur) {
    if (qFuzzyCompare(blur, blur_))
        return;
    blur_ = blur;
    emit changed();
}

void SoftShadow::setCornerRadius(qreal radius) {
    if (qFuzzyCompare(radius, cornerRadius_))
        return;
    cornerRadius_ = radius;
    emit changed();
}

qreal SoftShadow::spread() const {
    // Three deviations, as paint blurs by half of blur_: a blur of 4 has a deviation of 2 and
    // needs 6 points. A negative blur counts as 0.
    return std::ceil(std::max<qreal>(blur_, 0) * 1.5);
}

void SoftShadow::paint(QPainter* painter) {
    if (color_.alpha() == 0 || width() <= 0 || height() <= 0)
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    // Names what the picture depends on, so a repaint with the same values skips the blur. The
    // pixel ratio enters through the size in pixels.
    const QString key = u"%1 %2 %3 %4 %5"_s.arg(pixels.width())
                            .arg(pixels.height())
                            .arg(color_.name(QColor::HexArgb))
                            .arg(blur_)
                            .arg(cornerRadius_);
    if (key != cacheKey_) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner scope ends this painter before blurImage replaces the image it paints on.
            QPainter shape(&image);
            shape.setRenderHint(QPainter::Antialiasing);
            shape.scale(ratio, ratio);
            const qreal inset = spread();
            const QRectF body =
                QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
            const qreal radius =
                cornerRadius_ < 0 ? std::min(body.width(), body.height()) / 2 : cornerRadius_;
            QPainterPath path;
            path.addRoundedRect(body, radius, radius);
            shape.fillPath(path, color_);
        }
        // A shadow's radius is about twice the deviation of its blur.
        blurImage(image, blur_ / 2 * ratio);
        cache_ = image;
        cacheKey_ = key;
    }
    // The target is in points, so the picture made at the device ratio is scaled back to the
    // item's size.
    painter->drawImage(QRectF(0, 0, width(), height()), cache_);
}

} // namespace thrumlet
