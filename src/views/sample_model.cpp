// SPDX-License-Identifier: MIT
#include "views/sample_model.h"

#include "model/activity_texts.h"
#include "model/presence_rules.h"

#include <QCoreApplication>

namespace thrumlet {

using namespace Qt::StringLiterals;

// Holds the state that views read in plain members. The setters here store the value and emit the
// matching signal without comparing it with the old one, so setting the same value again still
// notifies. Loading the sample goes through those setters, and connected views update as they
// would for later changes. The connection summary is not stored: it is computed from the people
// and their states when asked for, so a change to either announces it.
SampleModel::SampleModel(QObject* parent)
    : ViewModel(parent), hapticsLevel_(u"Sound"_s), myName_(u"Computer"_s) {}

void SampleModel::loadSample(bool openAtLogin) {
    // The names as a family of the picture's language would call their computers.
    const QString mom = QCoreApplication::translate("SampleModel", "Mom's MacBook Air");
    const QString dad = QCoreApplication::translate("SampleModel", "Dad's iMac");
    // The third person has no name and gets no partner below, which gives the picture a code that
    // nobody has joined.
    setPeople({{u"K7PQ2M"_s, mom, {}}, {u"X3RT9A"_s, dad, {}}, {u"B8NC4W"_s, {}, {}}});
    setPartner(u"K7PQ2M"_s, Meta{{u"name"_s, mom}, {u"state"_s, u"active"_s}, {u"at"_s, u"1"_s}});
    setPartner(u"X3RT9A"_s, Meta{{u"name"_s, dad}, {u"state"_s, u"away"_s}, {u"at"_s, u"1"_s}});
    // Has to follow setPeople: the codes come from people_, and an empty list would leave every
    // status unset.
    for (const Person& person : people_)
        setStatus(person.code, {ConnectionState::Kind::connected});
    setHotkeyCode(u"K7PQ2M"_s);
    setLast(sentText(u"\U0001F493"_s, mom, u"10:42"_s));
    // Delivered rather than felt: a felt time would be written in each locale's own way.
    setNewestSent(u"K7PQ2M"_s, Receipt{1, true, std::nullopt});
    // Not delivered yet, so the two named people show different receipt lines.
    setNewestSent(u"X3RT9A"_s, Receipt{2, false, std::nullopt});
    setOpenAtLogin(openAtLogin);
}

void SampleModel::setPeople(std::vector<Person> people) {
    people_ = std::move(people);
    emit peopleChanged();
    emit connectionSummaryChanged();
}

void SampleModel::setHapticsLevel(const QString& level) {
    hapticsLevel_ = level;
    emit hapticsLevelChanged();
}

void SampleModel::setShortcuts(std::vector<int> shortcuts) {
    shortcuts_ = std::move(shortcuts);
    emit shortcutsChanged();
}

void SampleModel::setNewestSent(const QString& code, std::optional<Receipt> receipt) {
    // No receipt erases the entry, so that newestSent returns nothing for the code again, as if
    // none had been set.
    if (receipt)
        newestSent_.insert(code, *receipt);
    else
        newestSent_.remove(code);
    emit receiptsChanged();
}

std::optional<Receipt> SampleModel::newestSent(const QString& code) const {
    const auto found = newestSent_.find(code);
    // The value is wrapped because both branches need a common type: nullopt and a bare Receipt
    // have none.
    return found == newestSent_.end() ? std::nullopt : std::optional(*found);
}

void SampleModel::setSendsReceipts(bool on) {
    sendsReceipts_ = on;
    emit sendsReceiptsChanged();
}

void SampleModel::setPartner(const QString& code, std::optional<Meta> meta) {
    // Absence is a missing key rather than an empty Meta, which is how partnerMeta tells nobody
    // from somebody.
    if (meta)
        partners_.insert(code, *meta);
    else
        partners_.remove(code);
    emit presenceChanged();
}

void SampleModel::setPushable(const QString& code, bool pushable) {
    // A code that was never set reads as false, the default that isPushable gets for a missing
    // key.
    pushable_.insert(code, pushable);
    emit pushableChanged();
}

void SampleModel::setStatus(const QString& code, ConnectionState state, QDateTime since) {
    status_.insert(code, std::move(state));
    // The default argument is an invalid time and becomes the current one. A call without a time
    // therefore restarts the "since", even when the state stays the same.
    statusSince_.insert(code, since.isValid() ? since : QDateTime::currentDateTime());
    emit statusChanged();
    emit connectionSummaryChanged();
}

std::optional<ConnectionStatus> SampleModel::connectionStatus(const QString& code) const {
    const auto found = status_.constFind(code);
    if (found == status_.cend())
        return std::nullopt;
    // setStatus writes both maps and remove clears both, so a code found in status_ has its time
    // here too.
    return ConnectionStatus{*found, statusSince_.value(code)};
}

void SampleModel::setLast(const QString& last) {
    last_ = last;
    emit lastChanged();
}

void SampleModel::setPendingCount(int count) {
    pendingCount_ = count;
    emit pendingChanged();
}

void SampleModel::setHotkeyCode(std::optional<QString> code) {
    hotkeyCode_ = std::move(code);
    emit hotkeyCodeChanged();
}

std::optional<Meta> SampleModel::partnerMeta(const QString& code) const {
    const auto found = partners_.constFind(code);
    if (found == partners_.cend())
        return std::nullopt;
    return *found;
}

QString SampleModel::connectionSummary() const {
    // The qualified name reaches the free function; inside the class the bare name would find this
    // member, which takes no arguments.
    return thrumlet::connectionSummary(people_, status_);
}

bool SampleModel::allConnected() const {
    return thrumlet::allConnected(people_, status_);
}

void SampleModel::setGlow(bool glow) {
    glow_ = glow;
    emit glowChanged();
}

void SampleModel::setWelcomeShown(bool shown) {
    welcomeShown_ = shown;
    emit welcomeShownChanged();
}

void SampleModel::send(const QString&, const QString&) {}

void SampleModel::select(const QString& code) {
    // The code is stored as given, without a check that it belongs to someone in people_.
    setHotkeyCode(code);
}

void SampleModel::quickSendShortcut(int) {}

void SampleModel::add(const QString&, bool) {}

void SampleModel::createCode() {}

bool SampleModel::joinInvitation(const QString&, const BackendSettings&) {
    return false;
}

std::optional<BackendSettings> SampleModel::backendInUse(const QString&) const {
    return std::nullopt;
}

void SampleModel::remove(const QString& code) {
    std::vector<Person> people;
    for (const Person& person : people_)
        if (person.code != code)
            people.push_back(person);
    // The maps are cleared before setPeople emits, so a slot that reacts to the new list finds no
    // presence or status left for the removed code.
    partners_.remove(code);
    status_.remove(code);
    statusSince_.remove(code);
    setPeople(std::move(people));
    emit presenceChanged();
}

void SampleModel::setOpenAtLogin(bool on) {
    openAtLogin_ = on;
    emit openAtLoginChanged();
}

bool SampleModel::keepRhythm(const QString& code, const QString& name) {
    // Works on a result of its own: when nothing comes back, keptRhythms_ stays as it was and no
    // signal goes out.
    std::optional<std::vector<KeptRhythm>> kept = withRhythmKept(keptRhythms_, code, name);
    if (!kept)
        return false;
    keptRhythms_ = std::move(*kept);
    emit rhythmsChanged();
    return true;
}

void SampleModel::removeRhythm(const QString& code) {
    // An unknown code removes nothing, but the signal is still emitted.
    std::erase_if(keptRhythms_, [&](const KeptRhythm& rhythm) { return rhythm.code == code; });
    emit rhythmsChanged();
}

} // namespace thrumlet
