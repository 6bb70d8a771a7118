// SPDX-License-Identifier: MIT
#include "model/activity_texts.h"
#include "model/quick_send.h"
#include "views/view_logic.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTextBoundaryFinder>

namespace thrumlet::view {

using namespace Qt::StringLiterals;

// Turns plain model values such as codes, metadata, receipts and counts into the words, dots and
// badges that the views display. The functions keep no state between calls, so their call order
// does not matter. Where several conditions hold at once, the order of the tests inside a function
// is the priority, because the first match returns. An empty optional or an empty string tells the
// view to show nothing.
Pill connectionPill(const QString& summary, bool allConnected, qsizetype peopleCount) {
    if (allConnected)
        return {Dot::Green, QCoreApplication::translate("ViewRules", "Live")};
    // Not everybody is connected here. Two people give orange and zero give gray, and the summary
    // passes through unchanged.
    return {peopleCount > 0 ? Dot::Orange : Dot::Gray, summary};
}

bool isTarget(const QStringList& codes, const QString& hotkeyCode, const QString& code) {
    // With a single code there is nobody to tell apart, so a lone person is not marked even if
    // quickSendCode picks them.
    return codes.size() >= 2 && quickSendCode(hotkeyCode, codes) == code;
}

std::optional<qsizetype> slot(const QStringList& codes, const QString& code) {
    // A duplicated code resolves to its first position.
    const qsizetype index = codes.indexOf(code);
    if (index < 0)
        return std::nullopt;
    return index;
}

std::optional<Badge> badge(std::optional<qsizetype> slot, const QList<int>& shortcuts) {
    // Slots count from 0 and shortcuts from 1, hence the + 1: slot 0 needs a 1 in the list and
    // slot 8 needs a 9. The empty test must stay first because the others dereference the slot.
    if (!slot || *slot < 0 || *slot > 8 || !shortcuts.contains(int(*slot) + 1))
        return std::nullopt;
    const QString keys = QCoreApplication::translate("ViewRules", "Ctrl+Alt+%1").arg(*slot + 1);
    // Slot 2 gives Ctrl+Alt+3, and the longer text embeds the same string so that the two agree.
    return Badge{keys,
                 QCoreApplication::translate("ViewRules", "Press %1 anywhere to send a heartbeat")
                     .arg(keys)};
}

bool isActive(const std::optional<Meta>& meta) {
    // Missing metadata counts as not active, and so does a state other than the exact lower-case
    // word.
    return meta && meta->value(u"state"_s) == u"active"_s;
}

Dot presenceDot(bool online, bool active) {
    // Tested before online, so active still gives green when online is false.
    if (active)
        return Dot::Green;
    return online ? Dot::Orange : Dot::Gray;
}

QString presenceLine(const QString& code, const std::optional<QString>& name,
                     const std::optional<Meta>& meta, bool pushable) {
    if (!name)
        return QCoreApplication::translate("ViewRules", "Code %1").arg(code);
    // Metadata, when present, decides the line alone; pushable matters only without it.
    if (meta) {
        // Comes before the device, so an inactive person reads as away whatever device is
        // recorded.
        if (!isActive(meta))
            return QCoreApplication::translate("ViewRules", "Away");
        const QString device = meta->value(u"device"_s);
        // "phone" is the web companion's word; "iPhone" the one older phone clients use.
        if (device == u"phone"_s)
            return QCoreApplication::translate("ViewRules", "On their phone");
        return device == u"iPhone"_s
                   ? QCoreApplication::translate("ViewRules", "On their iPhone")
                   : QCoreApplication::translate("ViewRules", "At their computer");
    }
    return pushable ? QCoreApplication::translate("ViewRules", "Phone · gets a notification")
                    : QCoreApplication::translate("ViewRules", "Offline");
}

QString receiptLine(const std::optional<Receipt>& newestSent) {
    if (!newestSent)
        return {};
    // Felt outranks delivered, so a receipt with both shows the time, converted to the local zone
    // first.
    if (newestSent->feltAt)
        return QCoreApplication::translate("ViewRules", "Felt at %1")
            .arg(shortTime(newestSent->feltAt->toLocalTime(), QLocale()));
    if (newestSent->delivered)
        return QCoreApplication::translate("ViewRules", "Delivered");
    return QCoreApplication::translate("ViewRules", "Waiting to be felt");
}

QString cardTitle(const std::optional<QString>& name) {
    return name ? *name : QCoreApplication::translate("ViewRules", "Waiting to join");
}

namespace {

// The user-perceived characters of a text, each as its own string.
QStringList graphemes(const QString& text) {
    QStringList pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // start trails the finder by one piece. An e with a combining accent followed by x has
    // boundaries at 2 and 3, which gives mid(0, 2) and mid(2, 1).
    qsizetype start = 0;
    // The finder returns -1 once it is past the end, and at once for an empty text, which leaves
    // the list empty.
    while (finder.toNextBoundary() > 0) {
        pieces.append(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return pieces;
}

} // namespace

bool joinEnabled(const QString& entry) {
    // Counts visible characters, not UTF-16 units: three emoji of two units each count as 3, not
    // 6. Spaces count too, as nothing is trimmed.
    return graphemes(entry).size() >= 6;
}

AddSection addSection(qsizetype peopleCount, bool adding) {
    // Having nobody yet outranks adding, so the section is open even when adding is false.
    if (peopleCount == 0)
        return AddSection::OpenForFirst;
    return adding ? AddSection::OpenAdding : AddSection::Collapsed;
}

QString initials(const std::optional<QString>& name) {
    // Skipping empty parts keeps leading or doubled spaces from using up one of the two places
    // below.
    const QStringList pieces = name.value_or(QString()).split(u' ', Qt::SkipEmptyParts);
    QString result;
    for (qsizetype i = 0; i < pieces.size() && i < 2; ++i)
        result += graphemes(pieces[i]).value(0);
    // For "ada byron king" the loop stops after two words with "ab", which becomes "AB". A missing
    // or blank name leaves nothing and falls back to the question mark.
    result = result.toUpper();
    return result.isEmpty() ? u"?"_s : result;
}

QString heartCaption(const QString& target, const QString& displayName) {
    return target.isEmpty()
               ? QString()
               : QCoreApplication::translate("ViewRules", "Send to %1").arg(displayName);
}

QString heartHint(bool fourFingerTap, bool quickKey) {
    if (quickKey)
        return fourFingerTap
                   ? QCoreApplication::translate("ViewRules",
                                                 "Ctrl+Alt+T or double-tap with four fingers")
                   : QCoreApplication::translate("ViewRules", "or press Ctrl+Alt+T anywhere");
    return fourFingerTap
               ? QCoreApplication::translate(
                     "ViewRules",
                     "or double-tap with four fingers, or bind a key to thrumlet --quick-send 0")
               : QCoreApplication::translate("ViewRules",
                                             "or bind a key to thrumlet --quick-send 0");
}

QString heartHintTooltip(bool quickKey) {
    if (quickKey)
        return {};
    return QCoreApplication::translate(
        "ViewRules", "This desktop lets no app take Ctrl+Alt keys. Add a custom shortcut in "
                     "your keyboard settings that runs “thrumlet --quick-send 0” for the heart, "
                     "or 1 to 9 for the people in order.");
}

std::optional<StatusLine> statusLine(const QString& last, qsizetype pendingCount,
                                     bool touchMonitoring, const QString& serverProblem) {
    // Waiting heartbeats outrank a server problem, which outranks the last event: with
    // pendingCount 2 and a problem set, the hand is shown.
    if (pendingCount > 0)
        return StatusLine{
            StatusIcon::Hand,
            touchMonitoring ? QCoreApplication::translate(
                                  "ViewRules", "Rest a finger on the touchpad to feel it")
                            : QCoreApplication::translate(
                                  "ViewRules", "It plays as soon as you're back at the computer")};
    if (!serverProblem.isEmpty())
        return StatusLine{StatusIcon::ServerProblem, serverProblem};
    if (!last.isEmpty())
        return StatusLine{StatusIcon::Twinkle, last};
    return std::nullopt;
}

} // namespace thrumlet::view
