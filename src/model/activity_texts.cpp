// SPDX-License-Identifier: MIT
#include "model/activity_texts.h"

#include "model/pairing_code.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace thrumlet {

using namespace Qt::StringLiterals;

QString sendingText(const QString& emoji, const QString& name) {
    // Both markers are filled in a single pass, so a name that itself contains %1 stays as it is.
    // Chained arg calls would substitute inside text already inserted.
    return QCoreApplication::translate("ActivityTexts", "Sending %1 to %2…").arg(emoji, name);
}

QString sentText(const QString& emoji, const QString& name, const QString& time) {
    return QCoreApplication::translate("ActivityTexts", "Sent %1 to %2 at %3")
        .arg(emoji, name, time);
}

QString savedText(const QString& emoji, const QString& name) {
    // The markers are numbered, so a translation may put the name before the emoji.
    return QCoreApplication::translate("ActivityTexts",
                                       "Saved %1. %2 gets it when they're back online.")
        .arg(emoji, name);
}

QString sendFailedText() {
    return QCoreApplication::translate("ActivityTexts", "Couldn't send. Check your internet.");
}

QString receivedOneText(const QString& emoji, const QString& from, const QString& time) {
    return QCoreApplication::translate("ActivityTexts", "%1 from %2 at %3").arg(emoji, from, time);
}

QString receivedManyText(qsizetype count, const QString& from) {
    // translate fills %n and picks the plural form from the count; arg then fills %1. The model
    // uses this only for two or more heartbeats, since one has its own wording.
    return QCoreApplication::translate("ActivityTexts", "%n heartbeats from %1 while you were away",
                                       nullptr, int(count))
        .arg(from);
}

QString loginItemFailedText(const QString& reason) {
    return QCoreApplication::translate("ActivityTexts", "Couldn't change Open at login: %1")
        .arg(reason);
}

QString loginItemApprovalText() {
    return QCoreApplication::translate(
        "ActivityTexts", "Allow Thrumlet to start at login in your desktop's settings");
}

QString codeTooLongText() {
    // The limit comes from the constant that the model checks against, so the message follows when
    // it changes. The nullptr is the unused disambiguation text.
    return QCoreApplication::translate(
        "ActivityTexts", "That code is too long: a code has at most %n letters or digits", nullptr,
        maximumPairingCodeLength);
}

QString codeTooShortText() {
    return QCoreApplication::translate(
        "ActivityTexts", "That code is too short: a code has at least %n letters or digits",
        nullptr, minimumPairingCodeLength);
}

QString shortTime(const QDateTime& moment, const QLocale& locale) {
    // Edits the locale's own pattern, so its order, separator and 12 or 24 hour style are kept.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // A seconds field with the separator in front of it ("h:mm:ss" -> "h:mm").
    static const QRegularExpression seconds(u"[^hHmaApPt]?s+"_s);
    // The optional leading character may not be an hour, minute, AM/PM or zone letter, so only a
    // separator goes with the seconds: "h:mm:ss ap" becomes "h:mm ap".
    format.remove(seconds);
    // A moment in UTC or another zone is shown in local time. Trimming drops a space left at
    // either end of the pattern.
    return locale.toString(moment.toLocalTime().time(), format.trimmed());
}

} // namespace thrumlet
