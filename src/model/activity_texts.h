// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace thrumlet {

// The lines the model writes to its status line (`last`).

QString sendingText(const QString& emoji, const QString& name);
QString sentText(const QString& emoji, const QString& name, const QString& time);
QString savedText(const QString& emoji, const QString& name);
QString sendFailedText();

QString receivedOneText(const QString& emoji, const QString& from, const QString& time);
QString receivedManyText(qsizetype count, const QString& from);

QString loginItemFailedText(const QString& reason);
QString loginItemApprovalText();
// A typed code that has too few letters and digits once cleaned up.
QString codeTooShortText();
QString codeTooLongText();

// Hours and minutes in the locale's short time style; seconds are dropped should a locale's
// short style carry them.
QString shortTime(const QDateTime& moment, const QLocale& locale = QLocale::system());

} // namespace thrumlet
