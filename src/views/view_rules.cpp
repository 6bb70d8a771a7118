// SPDX-License-Identifier: MIT
#include "views/view_rules.h"

#include "relay/invitation_link.h"

namespace thrumlet {

// Passes calls from QML on to shared decision functions and keeps no state of its own. The pill
// and the status line each have two parts, so each is computed twice, with one call returning each
// part. A view must give both calls of a pair the same values, or the dot and label, or the icon
// and text, can describe different situations.
view::Dot ViewRules::pillDot(bool allConnected, int peopleCount) const {
    // The dot does not depend on the words.
    return view::connectionPill({}, allConnected, peopleCount).dot;
}

QString ViewRules::pillLabel(const QString& summary, bool allConnected, int peopleCount) const {
    return view::connectionPill(summary, allConnected, peopleCount).label;
}

bool ViewRules::joinEnabled(const QString& entry) const {
    return view::joinEnabled(entry);
}

bool ViewRules::isInvitationLink(const QString& entry) const {
    return looksLikeLink(entry);
}

view::AddSection ViewRules::addSection(int peopleCount, bool adding) const {
    return view::addSection(peopleCount, adding);
}

QString ViewRules::heartCaption(const QString& target, const QString& displayName) const {
    return view::heartCaption(target, displayName);
}

QString ViewRules::heartHint(bool fourFingerTap, bool quickKey) const {
    return view::heartHint(fourFingerTap, quickKey);
}

QString ViewRules::heartHintTooltip(bool quickKey) const {
    return view::heartHintTooltip(quickKey);
}

QString ViewRules::statusText(const QString& last, int pendingCount, bool touchMonitoring,
                              const QString& serverProblem) const {
    const auto line = view::statusLine(last, pendingCount, touchMonitoring, serverProblem);
    return line ? line->text : QString();
}

view::StatusIcon ViewRules::statusIcon(const QString& last, int pendingCount,
                                       const QString& serverProblem) const {
    // The icon does not depend on what lets the heartbeats play.
    const auto line = view::statusLine(last, pendingCount, false, serverProblem);
    // Twinkle is also the icon of a real last event, so a view has to tell an absent line by the
    // empty statusText.
    return line ? line->icon : view::StatusIcon::Twinkle;
}

} // namespace thrumlet
