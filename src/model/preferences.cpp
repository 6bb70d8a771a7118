// SPDX-License-Identifier: MIT
#include "model/preferences.h"

#include <QUuid>
#include <algorithm>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {
// Stores the app's settings under keys in one INI file and turns them back into typed values.
// People, their backends and kept rhythms pass through encode and decode helpers, while the other
// settings are stored directly. Getters read the settings object on every call and supply a
// fallback for a missing key. Setters write or remove their key and then flush before returning.
// Changing a key's text would orphan the value already stored under it.
const QString deviceIDKey = u"deviceID"_s;
const QString peopleKey = u"people"_s;
const QString legacyCodeKey = u"code"_s;
// Beside "people", not inside it: an older version keeps the key when it rewrites the list.
const QString backendsKey = u"backends"_s;
const QString hotkeyCodeKey = u"hotkeyCode"_s;
const QString loginItemOfferedKey = u"loginItemOffered"_s;
const QString welcomeShownKey = u"welcomeShown"_s;
const QString waitingToBeFeltKey = u"waitingToBeFelt"_s;
// A key of its own, which older versions neither read nor rewrite.
const QString keptRhythmsKey = u"rhythms"_s;
const QString sendsReceiptsKey = u"sendsReceipts"_s;
} // namespace

Preferences::Preferences(const QString& path) : settings_(path, QSettings::IniFormat) {}

QString Preferences::deviceID() {
    const QString stored = settings_.value(deviceIDKey).toString();
    // An empty identity would make every device the same presence key.
    if (!stored.isEmpty())
        return stored;
    // Stored and flushed before it is returned, so later calls and runs find the same identity.
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    settings_.setValue(deviceIDKey, created);
    flush();
    return created;
}

// Unlike deviceID(), never creates an identity, so asking leaves the settings unchanged.
std::optional<QString> Preferences::existingDeviceID() const {
    const QString stored = settings_.value(deviceIDKey).toString();
    if (stored.isEmpty())
        return std::nullopt;
    return stored;
}

std::vector<Person> Preferences::people() const {
    const QVariant stored = settings_.value(peopleKey);
    if (stored.isValid()) {
        // A list that decodes is final, even with nobody in it. Only a missing or undecodable list
        // falls through to the single legacy code.
        if (auto decoded = decodePeople(stored.toByteArray())) {
            applyBackends(*decoded, settings_.value(backendsKey).toByteArray());
            return std::move(*decoded);
        }
    }
    const QString code = settings_.value(legacyCodeKey).toString();
    if (!code.isEmpty())
        return {Person{code, std::nullopt, std::nullopt}};
    return {};
}

std::optional<QString> Preferences::hotkeyCode() const {
    // Tests for presence rather than emptiness: a stored empty string comes back as a value, not
    // as nullopt.
    const QVariant stored = settings_.value(hotkeyCodeKey);
    if (!stored.isValid())
        return std::nullopt;
    return stored.toString();
}

bool Preferences::loginItemOffered() const {
    return settings_.value(loginItemOfferedKey, false).toBool();
}

bool Preferences::welcomeShown() const {
    return settings_.value(welcomeShownKey, false).toBool();
}

QStringList Preferences::waitingToBeFelt() const {
    return settings_.value(waitingToBeFeltKey).toStringList();
}

std::vector<KeptRhythm> Preferences::keptRhythms() const {
    return decodeKeptRhythms(settings_.value(keptRhythmsKey).toByteArray());
}

bool Preferences::sendsReceipts() const {
    // On until the user's choice is stored, unlike the other switches, which default to off.
    return settings_.value(sendsReceiptsKey, true).toBool();
}

void Preferences::setPeople(const std::vector<Person>& people) {
    settings_.setValue(peopleKey, encodePeople(people));
    // One person with a backend is enough to write the key. With none the key goes, or people()
    // would apply the old backends to the new list.
    if (std::any_of(people.begin(), people.end(), [](const Person& p) { return p.backend; }))
        settings_.setValue(backendsKey, encodeBackends(people));
    else
        settings_.remove(backendsKey);
    flush();
}

void Preferences::setHotkeyCode(const std::optional<QString>& code) {
    // Having no code is stored as a missing key, which hotkeyCode() reads back as nullopt.
    if (code)
        settings_.setValue(hotkeyCodeKey, *code);
    else
        settings_.remove(hotkeyCodeKey);
    flush();
}

void Preferences::setLoginItemOffered(bool offered) {
    settings_.setValue(loginItemOfferedKey, offered);
    flush();
}

void Preferences::setWelcomeShown(bool shown) {
    settings_.setValue(welcomeShownKey, shown);
    flush();
}

void Preferences::setWaitingToBeFelt(const QStringList& patternIds) {
    // A missing key reads back as an empty list, so removing it loses nothing.
    if (patternIds.isEmpty())
        settings_.remove(waitingToBeFeltKey);
    else
        settings_.setValue(waitingToBeFeltKey, patternIds);
    flush();
}

void Preferences::setKeptRhythms(const std::vector<KeptRhythm>& rhythms) {
    if (rhythms.empty())
        settings_.remove(keptRhythmsKey);
    else
        settings_.setValue(keptRhythmsKey, encodeKeptRhythms(rhythms));
    flush();
}

void Preferences::setSendsReceipts(bool on) {
    settings_.setValue(sendsReceiptsKey, on);
    flush();
}

// Written at once: nothing is saved at exit.
void Preferences::flush() {
    settings_.sync();
}

} // namespace thrumlet
