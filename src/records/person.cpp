// SPDX-License-Identifier: MIT
#include "records/person.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace thrumlet {

using namespace Qt::StringLiterals;

// Stores the people list as two separate JSON texts: an array of person objects, and an object of
// backends keyed by code. Reading the list is strict, so one invalid entry makes decodePeople
// return nothing, while backends are judged entry by entry. A decoded list carries no backends
// yet, so applyBackends has to run on it afterwards to fill them in.
QJsonObject Person::toJson() const {
    QJsonObject object{{u"code"_s, code}};
    if (name)
        object.insert(u"name"_s, *name);
    if (mine)
        object.insert(u"mine"_s, *mine);
    return object;
}

std::optional<Person> Person::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue code = object.value(u"code"_s);
    if (!code.isString())
        return std::nullopt;
    Person person{code.toString(), std::nullopt, std::nullopt};

    // A missing key reads as undefined, and null is accepted in the same way: both leave the name
    // unset. A number or an object here rejects the whole person.
    const QJsonValue name = object.value(u"name"_s);
    if (name.isString())
        person.name = name.toString();
    else if (!name.isNull() && !name.isUndefined())
        return std::nullopt;

    const QJsonValue mine = object.value(u"mine"_s);
    if (mine.isBool())
        person.mine = mine.toBool();
    else if (!mine.isNull() && !mine.isUndefined())
        return std::nullopt;
    return person;
}

QByteArray encodePeople(const std::vector<Person>& people) {
    QJsonArray array;
    for (const Person& person : people)
        array.append(person.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<Person>> decodePeople(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    std::vector<Person> people;
    for (const QJsonValue& value : document.array()) {
        std::optional<Person> person = Person::fromJson(value);
        if (!person)
            return std::nullopt;
        people.push_back(std::move(*person));
    }
    return people;
}

QByteArray encodeBackends(const std::vector<Person>& people) {
    QJsonObject backends;
    for (const Person& person : people) {
        if (!person.backend)
            continue;
        QJsonObject entry{{u"url"_s, person.backend->url}, {u"key"_s, person.backend->key}};
        if (!person.backend->caFile.isEmpty())
            entry.insert(u"ca"_s, person.backend->caFile);
        // Keyed by code: if two people share one, the later person's entry replaces the earlier.
        backends.insert(person.code, entry);
    }
    return QJsonDocument(backends).toJson(QJsonDocument::Compact);
}

namespace {

std::optional<PersonBackend> backendFromJson(const QJsonValue& value) {
    // A value that is not an object, or a missing one, becomes an empty object here, so the url
    // test below turns it down.
    const QJsonObject entry = value.toObject();
    const QJsonValue url = entry.value(u"url"_s);
    const QJsonValue key = entry.value(u"key"_s);
    const QJsonValue ca = entry.value(u"ca"_s);
    // The url must not be empty, but an empty key passes. A null ca is refused, since it is
    // neither undefined nor a string.
    if (!url.isString() || url.toString().isEmpty() || !key.isString() ||
        (!ca.isUndefined() && !ca.isString()))
        return std::nullopt;
    return PersonBackend{url.toString(), key.toString(), ca.toString()};
}

} // namespace

void applyBackends(std::vector<Person>& people, const QByteArray& bytes) {
    // Unparsable bytes give an empty object. The loop then still assigns to every person, which
    // clears backends set earlier.
    const QJsonObject backends = QJsonDocument::fromJson(bytes).object();
    for (Person& person : people)
        person.backend = backendFromJson(backends.value(person.code));
}

} // namespace thrumlet
