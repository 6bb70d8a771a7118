// SPDX-License-Identifier: MIT
#include "relay/presence.h"

#include <QJsonArray>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Turns presence JSON into a PresenceMap and folds channel events into one. applyPresence hands a
// full snapshot, or the joins and leaves of a diff, to readPresence, which picks the usable
// "metas" arrays and reads their elements with readMeta. No state is kept here: the caller's map
// stays as it was and the updated one is returned.
Meta readMeta(const QJsonObject& object) {
    Meta meta;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            meta.insert(it.key(), it.value().toString());
    }
    return meta;
}

// A whole "metas" array counts as absent when any element is not an object.
bool allObjects(const QJsonArray& array) {
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return false;
    }
    return true;
}

PresenceMap readPresence(const QJsonValue& value) {
    PresenceMap result;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue metas = it.value().toObject().value(u"metas"_s);
        if (!metas.isArray() || !allObjects(metas.toArray()))
            continue;
        for (const QJsonValue& element : metas.toArray()) {
            Meta meta = readMeta(element.toObject());
            const QString reference = meta.value(u"phx_ref"_s);
            // A key is created only here, so an empty "metas" array leaves no key behind. Metas
            // without a "phx_ref" share the empty reference, and the last of them wins.
            result[it.key()].insert(reference, std::move(meta));
        }
    }
    return result;
}

} // namespace

PresenceMap applyPresence(const PresenceMap& current, const QString& event,
                          const QJsonObject& payload) {
    if (event == u"presence_state")
        return readPresence(payload);

    PresenceMap result = current;
    const PresenceMap joins = readPresence(payload.value(u"joins"_s));
    for (auto key = joins.begin(); key != joins.end(); ++key) {
        for (auto ref = key->begin(); ref != key->end(); ++ref)
            result[key.key()].insert(ref.key(), ref.value());
    }
    // Leaves come after joins, so a reference named in both ends up removed.
    const PresenceMap leaves = readPresence(payload.value(u"leaves"_s));
    for (auto key = leaves.begin(); key != leaves.end(); ++key) {
        auto entry = result.find(key.key());
        if (entry == result.end())
            continue;
        for (const QString& reference : key->keys())
            entry->remove(reference);
        // Dropping the emptied key keeps the rule that a key has at least one reference.
        if (entry->isEmpty())
            result.erase(entry);
    }
    return result;
}

} // namespace thrumlet
