// SPDX-License-Identifier: MIT
#pragma once

#include "views/view_logic.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace thrumlet {

// The view decisions that depend on more than one person, for the QML views (`ViewRules`).
// Each call hands over to the plain functions of view_logic.h.
class ViewRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE view::Dot pillDot(bool allConnected, int peopleCount) const;
    Q_INVOKABLE QString pillLabel(const QString& summary, bool allConnected, int peopleCount) const;
    Q_INVOKABLE bool joinEnabled(const QString& entry) const;
    // A pasted invitation link rather than a code: it opens the invitation window instead.
    Q_INVOKABLE bool isInvitationLink(const QString& entry) const;
    Q_INVOKABLE view::AddSection addSection(int peopleCount, bool adding) const;
    Q_INVOKABLE QString heartCaption(const QString& target, const QString& displayName) const;
    // `quickKey`: the desktop holds the quick-send key.
    Q_INVOKABLE QString heartHint(bool fourFingerTap, bool quickKey) const;
    Q_INVOKABLE QString heartHintTooltip(bool quickKey) const;
    // The status line under the cards: empty when there is nothing to say.
    Q_INVOKABLE QString statusText(const QString& last, int pendingCount, bool touchMonitoring,
                                   const QString& serverProblem) const;
    Q_INVOKABLE view::StatusIcon statusIcon(const QString& last, int pendingCount,
                                            const QString& serverProblem) const;
};

} // namespace thrumlet
