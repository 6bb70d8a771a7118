// SPDX-License-Identifier: MIT
#include "shell/translations.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>

namespace thrumlet {

using namespace Qt::StringLiterals;

QTranslator* installTranslations(QCoreApplication& app, const QLocale& locale) {
    auto translator = std::make_unique<QTranslator>(&app);
    // The catalogues are built into the program under :/i18n (translations/).
    if (!translator->load(locale, u"thrumlet"_s, u"_"_s, u":/i18n"_s) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator.release();
}

} // namespace thrumlet
