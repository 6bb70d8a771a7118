// SPDX-License-Identifier: MIT
#include "model/view_model.h"

#include "records/invite.h"
#include "records/pattern.h"
#include "relay/invitation_link.h"

#include <algorithm>

namespace thrumlet {

using namespace Qt::StringLiterals;

// Supplies the parts of the view model that follow from its virtual getters, so implementations
// share them. Names, codes and lists are built afresh from people(), keptRhythms() and the pattern
// catalogue on every call; the server problem is the one value stored here. Both invitation forms
// ask backendOfCode() for the backend, then build their links from the code and those settings.
QString ViewModel::displayName(const QString& code) const {
    for (const Person& person : people())
        if (person.code == code)
            return person.name ? *person.name : tr("Code %1").arg(code);
    return tr("Code %1").arg(code);
}

QStringList ViewModel::peopleCodes() const {
    QStringList codes;
    for (const Person& person : people())
        codes.append(person.code);
    return codes;
}

BackendSettings ViewModel::defaultBackend() const {
    return BackendSettings::defaults();
}

// The base version gives the default for every code. An override for people with their own backend
// also changes inviteText() and invitationLink(), which call this virtually.
BackendSettings ViewModel::backendOfCode(const QString&) const {
    return defaultBackend();
}

// The text is stored before the signal, so a slot that reads serverProblem() gets the new one. The
// signal is sent even when the text is unchanged.
void ViewModel::setServerProblem(const QString& problem) {
    serverProblem_ = problem;
    emit serverProblemChanged();
}

QString ViewModel::inviteText(const QString& code) const {
    return invitationFor(code, backendOfCode(code));
}

QString ViewModel::invitationLink(const QString& code) const {
    const BackendSettings backend = backendOfCode(code);
    return webJoinLink(code, backend).value_or(appJoinLink(code, backend));
}

QString invitationFor(const QString& code, const BackendSettings& backend) {
    return thrumlet::inviteText(code, appJoinLink(code, backend), webJoinLink(code, backend));
}

bool ViewModel::quickSendKeyHeld() const {
    // 0 is the number of Ctrl+Alt+T. An empty list, as before the hot-key service tells, gives
    // false. shortcuts() must return the same vector on each of these calls, since the iterators
    // are compared with each other.
    return std::find(shortcuts().begin(), shortcuts().end(), 0) != shortcuts().end();
}

QVariantList ViewModel::patterns() {
    QVariantList list;
    for (const Pattern& pattern : Pattern::all())
        list.append(QVariantMap{{u"id"_s, pattern.id},
                                {u"emoji"_s, pattern.emoji},
                                {u"name"_s, pattern.displayName()}});
    return list;
}

QVariantList ViewModel::rhythms() const {
    QVariantList list;
    for (const KeptRhythm& rhythm : keptRhythms())
        list.append(QVariantMap{{u"id"_s, rhythm.code},
                                {u"emoji"_s, Pattern::find(rhythm.code)->emoji},
                                {u"name"_s, rhythm.name}});
    return list;
}

} // namespace thrumlet
