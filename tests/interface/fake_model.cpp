// SPDX-License-Identifier: MIT
#include "fake_model.h"

#include "records/pattern.h"

namespace thrumlet {

using namespace Qt::StringLiterals;

// Keeps the model's state in plain members that tests fill and views read. The constructor copies
// the real pattern table, addPerson and setPartner add test data and emit changed, and the
// operations append a line of text to calls. Of those operations, select alone also alters state,
// so after the others a test sees no effect beyond the recorded line.
FakeModel::FakeModel() {
    for (const Pattern& pattern : Pattern::all())
        patterns.append(QVariantMap{
            {u"id"_s, pattern.id}, {u"emoji"_s, pattern.emoji}, {u"name"_s, pattern.name}});
}

void FakeModel::addPerson(const QString& code, const QString& name) {
    QVariantMap person{{u"code"_s, code}};
    // An empty name is left out rather than stored, because displayName falls back to the code
    // only when the key is absent.
    if (!name.isEmpty())
        person.insert(u"name"_s, name);
    people.append(person);
    emit changed();
}

void FakeModel::setPartner(const QString& code, const QVariantMap& meta) {
    partners_.insert(code, meta);
    // The same meta goes into both places, nested here and bare in partners_, so that partner()
    // and the published presence agree.
    presence.insert(code, QVariantMap{{u"o"_s, QVariantMap{{u"r"_s, meta}}}});
    emit changed();
}

void FakeModel::send(const QString& patternId, const QString& code) {
    calls.append(u"send "_s + patternId + u' ' + code);
}
void FakeModel::select(const QString& code) {
    calls.append(u"select "_s + code);
    hotkeyCode = code;
    emit changed();
}
void FakeModel::add(const QString& code, bool mine) {
    calls.append(u"add "_s + code + (mine ? u" mine"_s : u""_s));
}
void FakeModel::createCode() {
    calls.append(u"createCode"_s);
}
void FakeModel::remove(const QString& code) {
    calls.append(u"remove "_s + code);
}
void FakeModel::setOpenAtLogin(bool on) {
    calls.append(u"setOpenAtLogin "_s + (on ? u"true"_s : u"false"_s));
}
QVariantMap FakeModel::partner(const QString& code) const {
    // An unknown code gives an empty map.
    return partners_.value(code);
}
QString FakeModel::displayName(const QString& code) const {
    // The first match wins if a code was added twice, and a code not in the list is returned as it
    // is.
    for (const QVariant& person : people) {
        const QVariantMap map = person.toMap();
        if (map.value(u"code"_s) == code)
            return map.value(u"name"_s, code).toString();
    }
    return code;
}
QString FakeModel::inviteText(const QString& code) const {
    return u"invite "_s + code;
}

} // namespace thrumlet
