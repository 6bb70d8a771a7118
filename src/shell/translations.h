// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QTranslator>

namespace thrumlet {

// The app's catalogue for the first of the locale's languages that has one, and Qt's own for
// the same language where the system has it (qt6-translations-l10n), installed while this
// lives. The default locale follows the desktop's LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
// English, the language of the sources, needs none.
class Translations {
public:
    explicit Translations(const QLocale& locale = QLocale());
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // Whether the app speaks another language than English now.
    bool installed() const { return appInstalled_; }

private:
    QTranslator app_;
    QTranslator qt_;
    bool appInstalled_ = false;
    bool qtInstalled_ = false;
};

} // namespace thrumlet
