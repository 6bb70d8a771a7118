// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace thrumlet {

// The shared look of the views: the appearance's label and background colours, the brand
// colours and the fonts (`Look` in the views). One instance per view host; `dark` picks the
// appearance.
class Look : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY darkChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY darkChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY darkChanged)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY darkChanged)
    Q_PROPERTY(QColor green READ green NOTIFY darkChanged)
    Q_PROPERTY(QColor orange READ orange NOTIFY darkChanged)
    Q_PROPERTY(QColor gray READ gray NOTIFY darkChanged)
    Q_PROPERTY(QColor heartLight READ heartLight CONSTANT)
    Q_PROPERTY(QColor heartDark READ heartDark CONSTANT)

public:
    // No default: the views must get the host's instance from create(), not a new one.
    explicit Look(bool dark, QObject* parent = nullptr);

    // The instance of the engine's view host.
    static Look* create(QQmlEngine* engine, QJSEngine*);

    bool dark() const { return dark_; }
    void setDark(bool dark);

    QColor primary() const;
    QColor secondary() const;
    QColor tertiary() const;
    QColor windowBackground() const;
    QColor green() const;
    QColor orange() const;
    QColor gray() const;
    QColor heartLight() const;
    QColor heartDark() const;

    // The colour with its opacity multiplied by factor.
    Q_INVOKABLE QColor fade(const QColor& color, qreal factor) const;
    // The rounded text font at a size in points; the views' sizes are fractional.
    Q_INVOKABLE QFont r(qreal size, int weight = QFont::Normal) const;
    Q_INVOKABLE QFont system(qreal size, int weight = QFont::Normal) const;
    // The symbol font: ligature names such as "favorite" draw the symbol.
    Q_INVOKABLE QFont symbol(qreal size, int weight = QFont::Normal) const;
    Q_INVOKABLE QFont emoji(qreal size) const;
    Q_INVOKABLE QVariantList personGradient(const QString& code) const;
    // A spring's progress towards its target after some seconds, and how long it moves.
    Q_INVOKABLE qreal springProgress(qreal seconds, qreal response, qreal damping) const;
    Q_INVOKABLE int springDuration(qreal response, qreal damping) const;

signals:
    void darkChanged();

private:
    QFont sized(const QString& family, qreal size, int weight) const;

    bool dark_;
};

} // namespace thrumlet
