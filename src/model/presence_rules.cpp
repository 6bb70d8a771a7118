// SPDX-License-Identifier: MIT
#include "model/presence_rules.h"

#include "wire_limits.h"

#include <QCoreApplication>

namespace thrumlet {

using namespace Qt::StringLiterals;

// Works out what this computer announces about itself (name, activity word, timestamp) and how the
// other side and the connections are read back. Nothing is stored: each function works from its
// arguments and constants, plus the installed translation for the summary. connectionSummary() and
// allConnected() share connectedCount(), so the wording and the yes-or-no answer rest on the same
// count.
QString ownName(const std::optional<QString>& machineName, const QString& fallback) {
    const QString name = machineName && !machineName->isEmpty() ? *machineName : fallback;
    // Code points are counted, not UTF-16 units, so the cut cannot split a surrogate pair such as
    // an emoji's.
    const QList<uint> points = name.toUcs4();
    if (points.size() <= maximumNameLength)
        return name;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()),
                             maximumNameLength);
}

QString presenceState(std::optional<double> idleSeconds) {
    // The limit itself is already away: 119.9 idle seconds give "active", 120 gives "away".
    return idleSeconds.value_or(0) < awayAfterSeconds ? u"active"_s : u"away"_s;
}

QString presenceTimestamp(const QDateTime& moment) {
    // The quoted Z is plain text, so the conversion to UTC has to come first: 14:30 at +02:00
    // becomes 12:30:00Z.
    return moment.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"_s);
}

std::optional<Meta> partnerMeta(const PresenceMap& presence, const QString& myKey) {
    std::optional<Meta> best;
    for (auto key = presence.cbegin(); key != presence.cend(); ++key) {
        if (key.key() == myKey)
            continue;
        for (const Meta& meta : key.value()) {
            if (!best || meta.value(u"at"_s) > best->value(u"at"_s))
                best = meta;
        }
    }
    return best;
}

namespace {

qsizetype connectedCount(const std::vector<Person>& people, const ConnectionStates& states) {
    qsizetype connected = 0;
    for (const Person& person : people)
        if (states.value(person.code).isConnected())
            ++connected;
    return connected;
}

} // namespace

QString connectionSummary(const std::vector<Person>& people, const ConnectionStates& states) {
    // Tested first because with nobody paired 0 of 0 would equal the total and read as
    // "Connected".
    if (people.empty())
        return QCoreApplication::translate("PresenceRules", "No one added yet");
    const qsizetype connected = connectedCount(people, states);
    const auto total = static_cast<qsizetype>(people.size());
    if (connected == total)
        return QCoreApplication::translate("PresenceRules", "Connected");
    // The count of people decides the plural form.
    return QCoreApplication::translate("PresenceRules", "Connected %1 of %n", nullptr, int(total))
        .arg(connected);
}

bool allConnected(const std::vector<Person>& people, const ConnectionStates& states) {
    // Without the empty test, 0 connected of 0 people would count as all connected.
    return !people.empty() &&
           connectedCount(people, states) == static_cast<qsizetype>(people.size());
}

} // namespace thrumlet
