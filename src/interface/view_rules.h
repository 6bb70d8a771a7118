// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QVariant>

namespace thrumlet {

// The view decisions in the shapes the QML views hold: the model's lists and maps as
// variants. Each call hands over to the plain functions of view_logic.h.
class ViewRules : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // {dot: "green" | "orange" | "gray", label}
    Q_INVOKABLE QVariantMap pill(const QString& summary, int peopleCount) const;
    Q_INVOKABLE QString quickSendCode(const QString& hotkeyCode, const QVariantList& people) const;
    Q_INVOKABLE bool isTarget(const QVariantList& people, const QString& hotkeyCode,
                              const QString& code) const;
    // {text, tooltip}, or empty without a badge; `shortcuts` as the model publishes them.
    Q_INVOKABLE QVariantMap badge(const QVariantList& people, const QString& code,
                                  const QVariantList& shortcuts) const;
    // An empty meta means nobody is present on the code.
    Q_INVOKABLE bool isActive(const QVariantMap& meta) const;
    Q_INVOKABLE QString presenceDot(bool online, bool active) const;
    Q_INVOKABLE QString presenceLine(const QVariantMap& person, const QVariantMap& meta,
                                     bool pushable) const;
    Q_INVOKABLE bool joinEnabled(const QString& entry) const;
    // "first", "collapsed" or "adding"
    Q_INVOKABLE QString addSection(int peopleCount, bool adding) const;
    Q_INVOKABLE QString initials(const QVariant& name) const;
    Q_INVOKABLE QString heartCaption(const QString& target, const QString& displayName) const;
    Q_INVOKABLE QString heartHint(bool hasTrackpad, const QVariantList& shortcuts) const;
    Q_INVOKABLE QString heartHintTooltip(const QVariantList& shortcuts) const;
    // {icon: "hand" | "twinkle", text}, or empty when there is nothing to say.
    Q_INVOKABLE QVariantMap statusLine(const QString& last, int pendingCount,
                                       bool touchMonitoring) const;
};

} // namespace thrumlet
