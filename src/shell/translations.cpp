// SPDX-License-Identifier: MIT
#include "shell/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace thrumlet {

using namespace Qt::StringLiterals;

Translations::Translations(const QLocale& locale) {
    // The catalogues are built into the program under :/i18n (translations/).
    appInstalled_ = app_.load(locale, u"thrumlet"_s, u"_"_s, u":/i18n"_s) &&
                    QCoreApplication::installTranslator(&app_);
    if (!appInstalled_)
        return;
    // Qt's texts (network errors, for one) in the language the app's texts are in, not in
    // another one of the desktop's list.
    qtInstalled_ = qt_.load(QLocale(app_.language()), u"qt"_s, u"_"_s,
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                   QCoreApplication::installTranslator(&qt_);
}

Translations::~Translations() {
    if (qtInstalled_)
        QCoreApplication::removeTranslator(&qt_);
    if (appInstalled_)
        QCoreApplication::removeTranslator(&app_);
}

} // namespace thrumlet
