// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace thrumlet {

// One pairing: the shared code, the other side's name once learned, and whether the code
// was created on this machine.
struct Person {
    QString code;
    std::optional<QString> name;
    std::optional<bool> mine;

    // Absent fields are left out, never written as null.
    QJsonObject toJson() const;
    // Fails as a whole on a missing or non-string code, or a wrongly typed name or mine.
    static std::optional<Person> fromJson(const QJsonValue& value);

    friend bool operator==(const Person&, const Person&) = default;
};

// The stored people list: a compact JSON array of person objects in list order.
QByteArray encodePeople(const std::vector<Person>& people);
// Nothing when the bytes are not a JSON array of valid person objects.
std::optional<std::vector<Person>> decodePeople(const QByteArray& bytes);

} // namespace thrumlet
