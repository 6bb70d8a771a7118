// SPDX-License-Identifier: MIT
#include "recording_model.h"

namespace thrumlet {

using namespace Qt::StringLiterals;

// Notes each overridden operation in calls and then passes it to SampleModel, so a test can check
// both what a view asked for and what came of it. Adding a person is test setup and leaves no
// note: it copies the current list, appends to it and sets the whole list again, storing an empty
// name as no name.
void RecordingModel::addPerson(const QString& code, const QString& name) {
    std::vector<Person> list = people();
    list.push_back({code, name.isEmpty() ? std::nullopt : std::optional<QString>(name), {}});
    setPeople(std::move(list));
}

void RecordingModel::send(const QString& patternId, const QString& code) {
    calls.append(u"send "_s + patternId + u' ' + code);
    SampleModel::send(patternId, code);
}
void RecordingModel::select(const QString& code) {
    calls.append(u"select "_s + code);
    SampleModel::select(code);
}
void RecordingModel::add(const QString& code, bool mine) {
    // The flag shows only when set: "add CODE mine" against "add CODE".
    calls.append(u"add "_s + code + (mine ? u" mine"_s : u""_s));
    SampleModel::add(code, mine);
}
void RecordingModel::createCode() {
    calls.append(u"createCode"_s);
    SampleModel::createCode();
}
void RecordingModel::remove(const QString& code) {
    calls.append(u"remove "_s + code);
    SampleModel::remove(code);
}
void RecordingModel::setOpenAtLogin(bool on) {
    calls.append(u"setOpenAtLogin "_s + (on ? u"true"_s : u"false"_s));
    SampleModel::setOpenAtLogin(on);
}
void RecordingModel::setSendsReceipts(bool on) {
    calls.append(u"setSendsReceipts "_s + (on ? u"true"_s : u"false"_s));
    SampleModel::setSendsReceipts(on);
}

bool RecordingModel::keepRhythm(const QString& code, const QString& name) {
    // Noted before the outcome is known, so a call that returns false is in calls too.
    calls.append(u"keepRhythm "_s + code + u' ' + name);
    return SampleModel::keepRhythm(code, name);
}
void RecordingModel::removeRhythm(const QString& code) {
    calls.append(u"removeRhythm "_s + code);
    SampleModel::removeRhythm(code);
}
void RecordingModel::tryRhythm(const QString& code) {
    calls.append(u"tryRhythm "_s + code);
    SampleModel::tryRhythm(code);
}

} // namespace thrumlet
