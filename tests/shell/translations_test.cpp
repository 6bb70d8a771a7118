// SPDX-License-Identifier: MIT
#include "model/connection_text.h"
#include "shell/translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {

// Checks that a Translations object turns the app's texts into German or French while it lives,
// and leaves English in place for other locales. Each test calls ensureApp first, because
// translation goes through the one QCoreApplication. The first call makes it behind a static
// pointer and nothing deletes it, so later tests share it. argc and argv are static because
// QCoreApplication keeps referring to them.
void ensureApp() {
    static int argc = 1;
    static char name[] = "translations_test";
    static char* argv[] = {name};
    static auto* application = new QCoreApplication(argc, argv);
    Q_UNUSED(application);
}

} // namespace

TEST(Translations, GermanAndFrenchOfAnyCountryAndEnglishForTheRest) {
    ensureApp();
    struct Case {
        const char* locale;
        QString connecting;
    };
    const QString english = u"Connecting…"_s;
    const Case cases[] = {{"de_DE", u"Verbinde…"_s},  {"de_AT", u"Verbinde…"_s},
                          {"de_CH", u"Verbinde…"_s},  {"fr_FR", u"Connexion…"_s},
                          {"fr_CA", u"Connexion…"_s}, {"fr_BE", u"Connexion…"_s},
                          {"en_US", english},         {"en_GB", english},
                          {"es_ES", english},         {"C", english}};
    for (const Case& c : cases) {
        // Made anew in each round and destroyed at its end, so no language leaks into the next
        // case: en_US would otherwise still read "Connexion…" after fr_BE.
        const Translations translations(QLocale(QString::fromLatin1(c.locale)));
        // The expected text also tells whether a catalogue must be installed: de_AT expects
        // "Verbinde…", which differs from the English, so true.
        EXPECT_EQ(translations.installed(), c.connecting != english) << c.locale;
        EXPECT_EQ(connectionText({ConnectionState::Kind::connecting}), c.connecting) << c.locale;
    }
    // Gone with the object.
    EXPECT_EQ(connectionText({ConnectionState::Kind::connecting}), english);
}

TEST(Translations, PluralsFollowTheCount) {
    ensureApp();
    const Translations german(QLocale(u"de_DE"_s));
    ASSERT_TRUE(german.installed());
    // The count fills %n and picks the plural form, while %1 stays in the text for arg() to fill.
    EXPECT_EQ(QCoreApplication::translate("ActivityTexts",
                                          "%n heartbeats from %1 while you were away", nullptr, 1)
                  .arg(u"Papa"_s),
              u"1 Herzschlag von Papa, während du weg warst"_s);
    EXPECT_EQ(QCoreApplication::translate("ActivityTexts",
                                          "%n heartbeats from %1 while you were away", nullptr, 3)
                  .arg(u"Papa"_s),
              u"3 Herzschläge von Papa, während du weg warst"_s);
}

// Qt's own texts, such as its network errors, come in the app's language where the system
// has Qt's catalogues.
TEST(Translations, QtsOwnTextsInTheSameLanguage) {
    ensureApp();
    const QString qtCatalogues = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(qtCatalogues + u"/qt_fr.qm"_s))
        GTEST_SKIP() << "no catalogues of Qt in " << qtCatalogues.toStdString();
    const Translations french(QLocale(u"fr_FR"_s));
    ASSERT_TRUE(french.installed());
    // Only a difference is asked for, since the French wording belongs to Qt's catalogue.
    EXPECT_NE(QCoreApplication::translate("QHttp", "Host %1 not found"), u"Host %1 not found"_s);
}
