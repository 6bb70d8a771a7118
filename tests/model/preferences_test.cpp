// SPDX-License-Identifier: MIT
#include "model/preferences.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {
class PreferencesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A directory that does not exist yet, as on a first start.
    QString path() const { return dir.filePath(u"thrumlet/thrumlet.conf"_s); }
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
    EXPECT_TRUE(QRegularExpression(
                    u"^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"_s)
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    EXPECT_EQ(raw().value(u"deviceID"_s).toString(), id);
    EXPECT_EQ(Preferences(path()).deviceID(), id);
}

TEST_F(PreferencesTest, PeopleFallBackToTheOlderSingleCode) {
    raw().setValue(u"code"_s, u"K7PQ2M"_s);
    EXPECT_EQ(Preferences(path()).people(), (std::vector<Person>{{u"K7PQ2M"_s, {}, {}}}));

    for (const QByteArray& unreadable :
         {QByteArray("{not json"), QByteArray(R"({"code":"X"})"), QByteArray(R"([{"code":7}])")}) {
        raw().setValue(u"people"_s, unreadable);
        EXPECT_EQ(Preferences(path()).people(), (std::vector<Person>{{u"K7PQ2M"_s, {}, {}}}))
            << unreadable.toStdString();
    }
    EXPECT_EQ(raw().value(u"people"_s).toByteArray(), R"([{"code":7}])") << "nothing is rewritten";

    raw().setValue(u"people"_s, QByteArray(R"([{"code":"X3RT9A","name":"Dad"}])"));
    EXPECT_EQ(Preferences(path()).people(), (std::vector<Person>{{u"X3RT9A"_s, u"Dad"_s, {}}}));

    raw().remove(u"people"_s);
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
        EXPECT_EQ(stored.value(u"people"_s).typeId(), QMetaType::QByteArray);
        EXPECT_EQ(stored.value(u"people"_s).toByteArray(),
                  R"([{"code":"K7PQ2M","mine":true,"name":"Mom"}])");
        EXPECT_EQ(stored.value(u"hotkeyCode"_s).toString(), u"K7PQ2M"_s);
        EXPECT_TRUE(stored.value(u"loginItemOffered"_s).toBool());
    }
    preferences.setPeople({});
    preferences.setHotkeyCode(std::nullopt);
    EXPECT_EQ(raw().value(u"people"_s).toByteArray(), "[]");
    EXPECT_FALSE(raw().contains(u"hotkeyCode"_s));
}
