// SPDX-License-Identifier: MIT
#pragma once

#include "records/kept_rhythm.h"
#include "records/person.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace thrumlet {

// The app's preferences file: device identity, people, quick-send target and first-run flags.
// Missing or unreadable values never fail; each reader says what it falls back to.
class Preferences {
public:
    // An INI file at `path`; the directory is created on the first write.
    explicit Preferences(const QString& path);

    // The stored identity, or a new upper-case UUID that is stored at once.
    QString deviceID();
    // The stored identity, if this home has one; nothing is written.
    std::optional<QString> existingDeviceID() const;
    // "people" when it decodes, each with its backend from "backends", else one person from the
    // older "code" key, else nobody.
    std::vector<Person> people() const;
    std::optional<QString> hotkeyCode() const;
    bool loginItemOffered() const;
    bool welcomeShown() const;
    // The pattern ids of received heartbeats not felt yet, oldest first.
    QStringList waitingToBeFelt() const;
    // What can be read of "rhythms"; none when it is missing or unreadable.
    std::vector<KeptRhythm> keptRhythms() const;
    // Whether heartbeats felt here are reported to their sender; on unless turned off.
    bool sendsReceipts() const;

    void setPeople(const std::vector<Person>& people);
    // Nothing removes the key.
    void setHotkeyCode(const std::optional<QString>& code);
    void setLoginItemOffered(bool offered);
    void setWelcomeShown(bool shown);
    void setWaitingToBeFelt(const QStringList& patternIds);
    void setKeptRhythms(const std::vector<KeptRhythm>& rhythms);
    void setSendsReceipts(bool on);

private:
    void flush();

    QSettings settings_;
};

} // namespace thrumlet
