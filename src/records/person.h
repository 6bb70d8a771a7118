// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace thrumlet {

// The server a code lives on: its base URL, its publishable key and, for a private CA, a file
// of certificates to trust besides the system's (empty for none).
struct PersonBackend {
    QString url;
    QString key;
    QString caFile = {};

    friend bool operator==(const PersonBackend&, const PersonBackend&) = default;
};

// One pairing: the shared code, the other side's name once learned, whether the code was
// created on this machine, and the server it lives on when that is not the configured default.
struct Person {
    QString code;
    std::optional<QString> name;
    std::optional<bool> mine;
    std::optional<PersonBackend> backend = {};

    // Absent fields are left out, never written as null. The backend is not part of this form:
    // it is stored beside the list (encodeBackends), where older versions leave it alone.
    QJsonObject toJson() const;
    // Fails as a whole on a missing or non-string code, or a wrongly typed name or mine.
    static std::optional<Person> fromJson(const QJsonValue& value);

    friend bool operator==(const Person&, const Person&) = default;
};

// The stored people list: a compact JSON array of person objects in list order.
QByteArray encodePeople(const std::vector<Person>& people);
// Nothing when the bytes are not a JSON array of valid person objects.
std::optional<std::vector<Person>> decodePeople(const QByteArray& bytes);

// The backends of those people who have one: a compact JSON object from code to
// {"url", "key", "ca"}, "ca" only when there is a file.
QByteArray encodeBackends(const std::vector<Person>& people);
// Gives each person the backend stored for its code. An entry that is not an object of strings
// with a url and a key is passed over, and so is the whole value when it is not an object:
// those people use the configured default.
void applyBackends(std::vector<Person>& people, const QByteArray& bytes);

} // namespace thrumlet
