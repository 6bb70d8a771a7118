// SPDX-License-Identifier: MIT
#include "relay/device_key.h"
#include "relay/presence.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {

// Checks how presence messages change the map from device key to references to string data, and
// how a device id becomes such a key. applyPresence takes the current map, an event name and a
// payload and returns the new map, holding nothing itself, so the tests choose what each call
// starts from: one feeds every result into the next step, the other starts each case from the same
// map.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// One device with one reference. The reference is both the inner key and a value inside the data,
// as phx_ref is kept with the other strings.
const PresenceMap aActive = {
    {u"A"_s, {{u"r1"_s, {{u"phx_ref"_s, u"r1"_s}, {u"state"_s, u"active"_s}}}}}};

} // namespace

TEST(ApplyPresence, FollowsStateThenDiffs) {
    struct Step {
        const char* name;
        const char* event;
        const char* payload;
        PresenceMap expected;
    };
    // The steps build on each other, so an added or moved step changes what the later ones start
    // from. In the last one reference c both joins and leaves: joins are applied before leaves, so
    // it ends up gone, while the other order would leave it in the map.
    const Step steps[] = {
        {"state replaces everything", "presence_state",
         R"({"A": {"metas": [{"phx_ref": "r1", "state": "active"}]}})", aActive},
        {"join and leave in one diff",
         "presence_diff",
         R"({"joins": {"A": {"metas": [{"phx_ref": "r2", "state": "away"}]}},
             "leaves": {"A": {"metas": [{"phx_ref": "r1", "state": "active"}]}}})",
         {{u"A"_s, {{u"r2"_s, {{u"phx_ref"_s, u"r2"_s}, {u"state"_s, u"away"_s}}}}}}},
        {"second reference under a key",
         "presence_diff",
         R"({"joins": {"A": {"metas": [{"phx_ref": "r3", "name": "Mac"}]}}})",
         {{u"A"_s,
           {{u"r2"_s, {{u"phx_ref"_s, u"r2"_s}, {u"state"_s, u"away"_s}}},
            {u"r3"_s, {{u"phx_ref"_s, u"r3"_s}, {u"name"_s, u"Mac"_s}}}}}}},
        {"leave compares references, not contents",
         "presence_diff",
         R"({"leaves": {"A": {"metas": [{"phx_ref": "r3", "name": "other"}]}}})",
         {{u"A"_s, {{u"r2"_s, {{u"phx_ref"_s, u"r2"_s}, {u"state"_s, u"away"_s}}}}}}},
        {"leave of unknown key and reference changes nothing",
         "presence_diff",
         R"({"joins": {}, "leaves": {"B": {"metas": [{"phx_ref": "r9"}]},
                                      "A": {"metas": [{"phx_ref": "r9"}]}}})",
         {{u"A"_s, {{u"r2"_s, {{u"phx_ref"_s, u"r2"_s}, {u"state"_s, u"away"_s}}}}}}},
        {"unreadable diff leaves the map",
         "presence_diff",
         R"({"joins": 5, "leaves": []})",
         {{u"A"_s, {{u"r2"_s, {{u"phx_ref"_s, u"r2"_s}, {u"state"_s, u"away"_s}}}}}}},
        {"last reference gone removes the key",
         "presence_diff",
         R"({"joins": {}, "leaves": {"A": {"metas": [{"phx_ref": "r2", "state": "away"}]}}})",
         {}},
        {"joining and leaving one reference ends without it",
         "presence_diff",
         R"({"joins": {"C": {"metas": [{"phx_ref": "c"}]}},
             "leaves": {"C": {"metas": [{"phx_ref": "c"}]}}})",
         {}},
    };
    PresenceMap current;
    for (const Step& step : steps) {
        // The result becomes the input of the next step. The first step starts from an empty map.
        current = applyPresence(current, QString::fromUtf8(step.event), json(step.payload));
        EXPECT_EQ(current, step.expected) << step.name;
    }
}

TEST(ApplyPresence, ReadsOnlyWhatIsWellFormed) {
    struct Case {
        const char* name;
        const char* payload;
        PresenceMap expected;
    };
    // The number 7 is no string, so phx_ref is dropped like the other non-strings and the rest is
    // filed under the empty reference. Two metas without a reference therefore meet in one place
    // and the second overwrites the first. A bad meta costs its whole key, yet the other keys are
    // still read.
    const Case cases[] = {
        {"non-string values are dropped, numeric phx_ref files under empty reference",
         R"({"A": {"metas": [{"phx_ref": 7, "state": "active", "at": null, "n": 1,
                             "b": true, "o": {}, "l": []}]}})",
         {{u"A"_s, {{u""_s, {{u"state"_s, u"active"_s}}}}}}},
        {"metas without phx_ref collapse, the later wins",
         R"({"A": {"metas": [{"state": "active"}, {"state": "away"}]}})",
         {{u"A"_s, {{u""_s, {{u"state"_s, u"away"_s}}}}}}},
        {"a key whose value is an array is dropped, others kept",
         R"({"A": [], "B": {"metas": [{"phx_ref": "b"}]}})",
         {{u"B"_s, {{u"b"_s, {{u"phx_ref"_s, u"b"_s}}}}}}},
        {"one non-object meta drops the key",
         R"({"A": {"metas": [{"phx_ref": "a"}, 3]}, "B": {"metas": [{"phx_ref": "b"}]}})",
         {{u"B"_s, {{u"b"_s, {{u"phx_ref"_s, u"b"_s}}}}}}},
        {"missing or non-array metas, and empty metas, contribute nothing",
         R"({"A": {}, "B": {"metas": {}}, "C": {"metas": []}})",
         {}},
    };
    // Starting from a filled map shows that a state replaces it even when nothing in the payload
    // is usable: the old r1 must not survive.
    for (const Case& c : cases)
        EXPECT_EQ(applyPresence(aActive, u"presence_state"_s, json(c.payload)), c.expected)
            << c.name;
}

// thrumlet-server and the supabase SQL derive the same keys (see their tests).
TEST(PublicDeviceKey, IsTheHexSha256OfTheIdsUtf8) {
    // The second id has a letter outside ASCII, which is two bytes in UTF-8 and one in Latin-1, so
    // hashing another encoding would give another key.
    const std::pair<QString, QString> cases[] = {
        {u"me"_s, u"2744ccd10c7533bd736ad890f9dd5cab2adb27b07d500b9493f29cdc420cb2e0"_s},
        {u"Zoë"_s, u"c6a12698582fc1104ea24107a2d7268145ff06ef859707729d01fd060897f067"_s},
    };
    for (const auto& [id, key] : cases)
        EXPECT_EQ(publicDeviceKey(id), key) << id.toStdString();
}
