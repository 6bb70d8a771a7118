// SPDX-License-Identifier: MIT
#include "model/preferences.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {
// Gives each test its own temporary directory and so its own settings file. Tests reach that file
// both through Preferences and through plain QSettings, which lets them check the stored form and
// plant values as another version would have left them.
class PreferencesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A directory that does not exist yet, as on a first start.
    QString path() const { return dir.filePath(u"thrumlet/thrumlet.conf"_s); }
    // Each call opens a new QSettings on the same file. Used as a temporary, it writes its pending
    // changes when it is destroyed at the end of the statement, so a Preferences built on the next
    // line reads them.
    QSettings raw() const { return QSettings(path(), QSettings::IniFormat); }
};
} // namespace

TEST_F(PreferencesTest, FirstStartCreatesAnIdentityThatLasts) {
    QString id;
    {
        Preferences preferences(path());
        id = preferences.deviceID();
        EXPECT_TRUE(preferences.people().empty());
        EXPECT_FALSE(preferences.hotkeyCode());
        EXPECT_FALSE(preferences.loginItemOffered());
    }
    // An upper-case version 4 UUID without braces: the third group starts with 4 and the fourth
    // with 8, 9, A or B.
    EXPECT_TRUE(QRegularExpression(
                    u"^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"_s)
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    EXPECT_EQ(raw().value(u"deviceID"_s).toString(), id);
    // A second instance must read the stored identity, not make a new one.
    EXPECT_EQ(Preferences(path()).deviceID(), id);
}

TEST_F(PreferencesTest, PeopleFallBackToTheOlderSingleCode) {
    raw().setValue(u"code"_s, u"K7PQ2M"_s);
    EXPECT_EQ(Preferences(path()).people(), (std::vector<Person>{{u"K7PQ2M"_s, {}, {}}}));

    // Broken JSON, an object in place of the list, and an entry whose code is a number each count
    // as no list at all, so the single code applies again.
    for (const QByteArray& unreadable :
         {QByteArray("{not json"), QByteArray(R"({"code":"X"})"), QByteArray(R"([{"code":7}])")}) {
        raw().setValue(u"people"_s, unreadable);
        EXPECT_EQ(Preferences(path()).people(), (std::vector<Person>{{u"K7PQ2M"_s, {}, {}}}))
            << unreadable.toStdString();
    }
    EXPECT_EQ(raw().value(u"people"_s).toByteArray(), R"([{"code":7}])") << "nothing is rewritten";

    // The older code is still stored here, so this shows that a readable list wins over it.
    raw().setValue(u"people"_s, QByteArray(R"([{"code":"X3RT9A","name":"Dad"}])"));
    EXPECT_EQ(Preferences(path()).people(), (std::vector<Person>{{u"X3RT9A"_s, u"Dad"_s, {}}}));

    raw().remove(u"people"_s);
    // An empty single code yields no person, not a person with an empty code.
    raw().setValue(u"code"_s, QString());
    EXPECT_TRUE(Preferences(path()).people().empty());
}

TEST_F(PreferencesTest, WritesPeopleAsBytesAndRemovesAnAbsentTarget) {
    Preferences preferences(path());
    preferences.setPeople({{u"K7PQ2M"_s, u"Mom"_s, true}});
    preferences.setHotkeyCode(u"K7PQ2M"_s);
    preferences.setLoginItemOffered(true);
    {
        const QSettings stored = raw();
        // A stored string would convert to the same bytes in the next check, so the type needs a
        // check of its own.
        EXPECT_EQ(stored.value(u"people"_s).typeId(), QMetaType::QByteArray);
        EXPECT_EQ(stored.value(u"people"_s).toByteArray(),
                  R"([{"code":"K7PQ2M","mine":true,"name":"Mom"}])");
        EXPECT_EQ(stored.value(u"hotkeyCode"_s).toString(), u"K7PQ2M"_s);
        EXPECT_TRUE(stored.value(u"loginItemOffered"_s).toBool());
    }
    // An empty list is still written, as [], while an absent hotkey removes its key. Without a
    // people key, reading would fall back to the older single code.
    preferences.setPeople({});
    preferences.setHotkeyCode(std::nullopt);
    EXPECT_EQ(raw().value(u"people"_s).toByteArray(), "[]");
    EXPECT_FALSE(raw().contains(u"hotkeyCode"_s));
}

TEST_F(PreferencesTest, BackendsLiveBesideThePeopleAndSurviveAnOlderVersion) {
    const PersonBackend elsewhere{u"https://meet.example.org"_s, u"pk-1"_s, u"/etc/ca.pem"_s};
    Preferences(path()).setPeople(
        {{u"K7PQ2M"_s, u"Mom"_s, false, elsewhere}, {u"X3RT9A"_s, {}, true}});
    EXPECT_EQ(raw().value(u"people"_s).toByteArray(),
              R"([{"code":"K7PQ2M","mine":false,"name":"Mom"},{"code":"X3RT9A","mine":true}])")
        << "the list an older version reads is unchanged";
    // Backends are keyed by the person's code, and someone without one, here X3RT9A, gets no
    // entry.
    EXPECT_EQ(raw().value(u"backends"_s).toByteArray(),
              R"({"K7PQ2M":{"ca":"/etc/ca.pem","key":"pk-1","url":"https://meet.example.org"}})");

    // An older version rewrites the list (here: learns a name) and keeps keys it does not know.
    raw().setValue(u"people"_s,
                   QByteArray(R"([{"code":"K7PQ2M","name":"Mum"},{"code":"X3RT9A"}])"));
    const std::vector<Person> people = Preferences(path()).people();
    ASSERT_EQ(people.size(), 2u);
    // The code joins the two keys again: K7PQ2M keeps its backend although its name changed from
    // Mom to Mum and its entry lost the mine field.
    EXPECT_EQ(people[0].backend, elsewhere);
    EXPECT_EQ(people[0].name, u"Mum"_s);
    EXPECT_FALSE(people[1].backend);

    Preferences(path()).setPeople({{u"X3RT9A"_s, {}, true}});
    EXPECT_FALSE(raw().contains(u"backends"_s)) << "no one left on a backend of their own";
}

TEST_F(PreferencesTest, AnUnreadableBackendLeavesThatPersonOnTheDefault) {
    raw().setValue(u"people"_s, QByteArray(R"([{"code":"K7PQ2M"},{"code":"X3RT9A"}])"));
    // A wrong container, a missing or non-text key, an empty url or a non-text ca each discard the
    // whole backend, but the person stays in the list.
    for (const QByteArray& backends :
         {QByteArray("{not json"), QByteArray("[]"), QByteArray(R"({"K7PQ2M":"https://a"})"),
          QByteArray(R"({"K7PQ2M":{"url":"https://a"}})"),
          QByteArray(R"({"K7PQ2M":{"url":"https://a","key":7}})"),
          QByteArray(R"({"K7PQ2M":{"url":"","key":"k"}})"),
          QByteArray(R"({"K7PQ2M":{"url":"https://a","key":"k","ca":true}})")}) {
        raw().setValue(u"backends"_s, backends);
        const std::vector<Person> people = Preferences(path()).people();
        ASSERT_EQ(people.size(), 2u) << backends.toStdString();
        EXPECT_FALSE(people[0].backend) << backends.toStdString();
    }
    // The ca may be left out, and an entry for a code that no person has does not disturb the
    // others.
    raw().setValue(u"backends"_s,
                   QByteArray(R"({"X3RT9A":{"url":"https://a","key":"k"},"GONE42":{}})"));
    const std::vector<Person> people = Preferences(path()).people();
    EXPECT_EQ(people[1].backend, (PersonBackend{u"https://a"_s, u"k"_s}));
}

TEST_F(PreferencesTest, KeptRhythmsHaveAKeyOfTheirOwn) {
    Preferences preferences(path());
    preferences.setPeople({{u"K7PQ2M"_s, u"Mom"_s, true}});
    preferences.setKeptRhythms({{u"r:0090z5"_s, u"Ours"_s}});
    EXPECT_EQ(raw().value(u"rhythms"_s).toByteArray(), R"([{"code":"r:0090z5","name":"Ours"}])");
    EXPECT_EQ(raw().value(u"people"_s).toByteArray(),
              R"([{"code":"K7PQ2M","mine":true,"name":"Mom"}])")
        << "the list an older version reads is unchanged";
    EXPECT_EQ(Preferences(path()).keptRhythms(),
              (std::vector<KeptRhythm>{{u"r:0090z5"_s, u"Ours"_s}}));

    raw().setValue(u"rhythms"_s, u"not a list"_s);
    EXPECT_TRUE(Preferences(path()).keptRhythms().empty());
    // Unlike the people list, an empty list of rhythms removes its key, even when the stored value
    // was unreadable.
    preferences.setKeptRhythms({});
    EXPECT_FALSE(raw().contains(u"rhythms"_s));
}
