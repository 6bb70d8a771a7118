// SPDX-License-Identifier: MIT
#include "model/quick_send.h"
#include "views/view_logic.h"

#include <QTextBoundaryFinder>

namespace thrumlet::view {

using namespace Qt::StringLiterals;

Pill connectionPill(const QString& summary, bool allConnected, qsizetype peopleCount) {
    if (allConnected)
        return {Dot::Green, u"Live"_s};
    return {peopleCount > 0 ? Dot::Orange : Dot::Gray, summary};
}

bool isTarget(const QStringList& codes, const QString& hotkeyCode, const QString& code) {
    return codes.size() >= 2 && quickSendCode(hotkeyCode, codes) == code;
}

std::optional<qsizetype> slot(const QStringList& codes, const QString& code) {
    const qsizetype index = codes.indexOf(code);
    if (index < 0)
        return std::nullopt;
    return index;
}

std::optional<Badge> badge(std::optional<qsizetype> slot, const QList<int>& shortcuts) {
    if (!slot || *slot < 0 || *slot > 8 || !shortcuts.contains(int(*slot) + 1))
        return std::nullopt;
    const QString keys = u"Ctrl+Alt+"_s + QString::number(*slot + 1);
    return Badge{keys, u"Press "_s + keys + u" anywhere to send a heartbeat"_s};
}

bool isActive(const std::optional<Meta>& meta) {
    return meta && meta->value(u"state"_s) == u"active"_s;
}

Dot presenceDot(bool online, bool active) {
    if (active)
        return Dot::Green;
    return online ? Dot::Orange : Dot::Gray;
}

QString presenceLine(const QString& code, const std::optional<QString>& name,
                     const std::optional<Meta>& meta, bool pushable) {
    if (!name)
        return u"Code "_s + code;
    if (meta) {
        if (!isActive(meta))
            return u"Away"_s;
        return meta->value(u"device"_s) == u"iPhone"_s ? u"On their iPhone"_s
                                                       : u"At their computer"_s;
    }
    return pushable ? u"Phone · gets a notification"_s : u"Offline"_s;
}

QString cardTitle(const std::optional<QString>& name) {
    return name ? *name : u"Waiting to join"_s;
}

namespace {

// The user-perceived characters of a text, each as its own string.
QStringList graphemes(const QString& text) {
    QStringList pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() > 0) {
        pieces.append(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return pieces;
}

} // namespace

bool joinEnabled(const QString& entry) {
    return graphemes(entry).size() >= 6;
}

AddSection addSection(qsizetype peopleCount, bool adding) {
    if (peopleCount == 0)
        return AddSection::OpenForFirst;
    return adding ? AddSection::OpenAdding : AddSection::Collapsed;
}

QString initials(const std::optional<QString>& name) {
    const QStringList pieces = name.value_or(QString()).split(u' ', Qt::SkipEmptyParts);
    QString result;
    for (qsizetype i = 0; i < pieces.size() && i < 2; ++i)
        result += graphemes(pieces[i]).value(0);
    result = result.toUpper();
    return result.isEmpty() ? u"?"_s : result;
}

QString heartCaption(const QString& target, const QString& displayName) {
    return target.isEmpty() ? QString() : u"Send to "_s + displayName;
}

QString heartHint(bool hasTrackpad, bool quickKey) {
    if (quickKey)
        return hasTrackpad ? u"Ctrl+Alt+T or double-tap with four fingers"_s
                           : u"or press Ctrl+Alt+T anywhere"_s;
    return hasTrackpad
               ? u"or double-tap with four fingers, or bind a key to thrumlet --quick-send 0"_s
               : u"or bind a key to thrumlet --quick-send 0"_s;
}

QString heartHintTooltip(bool quickKey) {
    if (quickKey)
        return {};
    return u"This desktop lets no app take Ctrl+Alt keys. Add a custom shortcut in your keyboard "
           "settings that runs \u201Cthrumlet --quick-send 0\u201D for the heart, or 1 to 9 for "
           "the people in order."_s;
}

std::optional<StatusLine> statusLine(const QString& last, qsizetype pendingCount,
                                     bool touchMonitoring) {
    if (pendingCount > 0)
        return StatusLine{StatusIcon::Hand,
                          touchMonitoring ? u"Rest a finger on the touchpad to feel it"_s
                                          : u"It plays as soon as you're back at the computer"_s};
    if (!last.isEmpty())
        return StatusLine{StatusIcon::Twinkle, last};
    return std::nullopt;
}

} // namespace thrumlet::view
