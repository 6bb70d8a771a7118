// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace thrumlet {

// A blurred rounded-rectangle shadow drawn by the CPU, since shader effects do not exist in
// the software scene graph. The shape sits inside the item, `spread` points in from every
// edge, so the blur has room; place the item accordingly.
class SoftShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)
    // Negative: half the shorter side, a circle or a capsule.
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(qreal spread READ spread NOTIFY changed)

public:
    explicit SoftShadow(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    qreal blur() const { return blur_; }
    void setBlur(qreal blur);
    qreal cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(qreal radius);
    qreal spread() const;

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QColor color_ = Qt::black;
    qreal blur_ = 4;
    qreal cornerRadius_ = -1;
    QImage cache_;
    QString cacheKey_;
};

// Blurs every channel of a premultiplied image with three box passes each way, close to a
// Gaussian of the given standard deviation in pixels.
void blurImage(QImage& image, double sigma);

} // namespace thrumlet
