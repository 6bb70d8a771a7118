// SPDX-License-Identifier: MIT
#include "records/kept_rhythm.h"

#include "records/pattern.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace thrumlet {

using namespace Qt::StringLiterals;

// Turns the list of kept rhythms into JSON and back, and applies the rules for adding to it.
// Encoding writes what it is given; the rules for codes, names, repeats and length are enforced
// when decoding and when adding a rhythm. Both of those use the same name and code checks, so a
// stored list that was edited or damaged comes back within the limits.
QByteArray encodeKeptRhythms(const std::vector<KeptRhythm>& rhythms) {
    QJsonArray array;
    for (const KeptRhythm& rhythm : rhythms)
        array.append(QJsonObject{{u"code"_s, rhythm.code}, {u"name"_s, rhythm.name}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::vector<KeptRhythm> decodeKeptRhythms(const QByteArray& bytes) {
    std::vector<KeptRhythm> rhythms;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    for (const QJsonValue entry : document.array()) {
        const QString code = entry[u"code"_s].toString();
        // Stored names go through the same clean-up as typed ones, so an overlong name is
        // shortened rather than dropped.
        const std::optional<QString> name = keptRhythmName(entry[u"name"_s].toString());
        // The first entry with a code wins. Skipped entries do not count towards the limit.
        const bool repeated =
            std::any_of(rhythms.begin(), rhythms.end(),
                        [&](const KeptRhythm& kept) { return kept.code == code; });
        if (!isRhythmCode(code) || !name || repeated)
            continue;
        rhythms.push_back({code, *name});
        if (rhythms.size() == keptRhythmsAtMost)
            break;
    }
    return rhythms;
}

std::optional<QString> keptRhythmName(const QString& typed) {
    QString name = typed.simplified();
    // Cut between characters, never inside a pair that makes one.
    if (name.size() > keptRhythmNameLength) {
        // Counted in UTF-16 units. If an emoji takes units 23 and 24, the cut falls on its second
        // half and moves back to 23, leaving the emoji out whole.
        qsizetype cut = keptRhythmNameLength;
        if (name[cut].isLowSurrogate())
            --cut;
        // The cut may fall just after a space, so the end is trimmed again.
        name = name.left(cut).trimmed();
    }
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<std::vector<KeptRhythm>> withRhythmKept(std::vector<KeptRhythm> rhythms,
                                                      const QString& code, const QString& name) {
    const std::optional<QString> kept = keptRhythmName(name);
    if (!kept || !isRhythmCode(code))
        return std::nullopt;
    // Looked up before the size check, so renaming still works when the list is full. The list is
    // a copy; the caller's own is unchanged when nothing is returned.
    const auto same = std::find_if(rhythms.begin(), rhythms.end(),
                                   [&](const KeptRhythm& rhythm) { return rhythm.code == code; });
    if (same != rhythms.end())
        same->name = *kept;
    else if (rhythms.size() < keptRhythmsAtMost)
        rhythms.push_back({code, *kept});
    else
        return std::nullopt;
    return rhythms;
}

bool isRhythmCode(const QString& code) {
    // The prefix rules out catalogue ids such as tap, which find accepts as well.
    return code.startsWith(u"r:"_s) && Pattern::find(code).has_value();
}

} // namespace thrumlet
