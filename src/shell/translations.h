// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>

class QCoreApplication;
class QTranslator;

namespace thrumlet {

// Installs the app's catalogue for the first of the locale's languages that has one; the
// default locale follows the desktop's LANGUAGE, LC_ALL, LC_MESSAGES and LANG. English, the
// language of the sources, needs none. Gives the installed translator, owned by `app`, or
// nothing.
QTranslator* installTranslations(QCoreApplication& app, const QLocale& locale = QLocale());

} // namespace thrumlet
