// SPDX-License-Identifier: MIT
#include "model/activity_texts.h"

#include "model/pairing_code.h"

#include <QRegularExpression>

namespace thrumlet {

using namespace Qt::StringLiterals;

QString sendingText(const QString& emoji, const QString& name) {
    return u"Sending "_s + emoji + u" to "_s + name + u"\u2026"_s;
}

QString sentText(const QString& emoji, const QString& name, const QString& time) {
    return u"Sent "_s + emoji + u" to "_s + name + u" at "_s + time;
}

QString savedText(const QString& emoji, const QString& name) {
    return u"Saved "_s + emoji + u". "_s + name + u" gets it when they're back online."_s;
}

QString sendFailedText() {
    return u"Couldn't send. Check your internet."_s;
}

QString receivedOneText(const QString& emoji, const QString& from, const QString& time) {
    return emoji + u" from "_s + from + u" at "_s + time;
}

QString receivedManyText(qsizetype count, const QString& from) {
    return QString::number(count) + u" thumps from "_s + from + u" while you were away"_s;
}

QString loginItemFailedText(const QString& reason) {
    return u"Couldn't change Open at login: "_s + reason;
}

QString loginItemApprovalText() {
    return u"Allow Thrumlet to start at login in your desktop's settings"_s;
}

QString codeTooLongText() {
    return u"That code is too long: a code has at most %1 letters or digits"_s.arg(
        maximumPairingCodeLength);
}

QString codeTooShortText() {
    return u"That code is too short: a code has at least 6 letters or digits"_s;
}

QString shortTime(const QDateTime& moment, const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // A seconds field with the separator in front of it ("h:mm:ss" -> "h:mm").
    static const QRegularExpression seconds(u"[^hHmaApPt]?s+"_s);
    format.remove(seconds);
    return locale.toString(moment.toLocalTime().time(), format.trimmed());
}

} // namespace thrumlet
