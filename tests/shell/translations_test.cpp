// SPDX-License-Identifier: MIT
#include "model/connection_text.h"
#include "shell/translations.h"

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace thrumlet;
using namespace Qt::StringLiterals;

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "translations_test";
    static char* argv[] = {name};
    static auto* application = new QCoreApplication(argc, argv);
    return *application;
}

} // namespace

TEST(Translations, GermanAndFrenchOfAnyCountryAndEnglishForTheRest) {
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
        QTranslator* translator =
            installTranslations(app(), QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(translator != nullptr, c.connecting != english) << c.locale;
        EXPECT_EQ(connectionText({ConnectionState::Kind::connecting}), c.connecting) << c.locale;
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
}
