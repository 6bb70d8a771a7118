// SPDX-License-Identifier: MIT
#include "records/pattern.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace thrumlet {
namespace {

using namespace Qt::StringLiterals;

// Holds the built-in vibration patterns and converts tapped rhythms to and from short text codes.
// A code is r: followed by groups of three characters: two base 36 digits for the time in
// hundredths of a second and one decimal digit for the strength in ninths. Recording a rhythm
// encodes the taps and then decodes the result through find, the same path a received code takes,
// so sender and receiver get the same rounded values. Names are kept as untranslated source text
// and translated when shown.
const QString rhythmEmoji = u"\U0001FAC0"_s;
// Groups are three long, so the longest code that passes is 30 characters, or ten taps.
constexpr int maxCodeLength = 32;
constexpr int groupLength = 3;

int base36Digit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'Z')
        return u - u'A' + 10;
    return -1;
}

// Reads two characters the way a signed integer parse in base 36 would:
// an optional sign followed by at least one digit.
std::optional<int> parseTime(QStringView text) {
    // The first character is read unchecked: the text must not be empty. find passes two
    // characters each time.
    int sign = 1;
    qsizetype pos = 0;
    if (text[0] == u'+' || text[0] == u'-') {
        sign = text[0] == u'-' ? -1 : 1;
        pos = 1;
    }
    if (pos >= text.size())
        return std::nullopt;
    int value = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = base36Digit(text[pos]);
        if (digit < 0)
            return std::nullopt;
        // For 0i this gives 0 * 36 + 18 = 18.
        value = value * 36 + digit;
    }
    return sign * value;
}

// Lower-case base 36 padded to two digits: 0 gives 00 and 18 gives 0i. The value must not be
// negative, and above 1295 (zz) the result would outgrow its two places and shift the groups after
// it.
QString base36(int value) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString out;
    do {
        out.prepend(QChar::fromLatin1(digits[value % 36]));
        value /= 36;
    } while (value > 0);
    return out.rightJustified(2, u'0');
}

// Rounds halves away from zero, as the rhythm code's quantisation requires.
int quantise(double value, double max, double scale) {
    // Written this way round so that NaN, which fails every comparison, becomes 0 as well.
    if (!(value > 0))
        return 0;
    // Clamped before scaling: a strength of 0.7 gives 6.3 and so 6, while 1.4 counts as 1.0 and
    // gives 9.
    return static_cast<int>(std::round(std::min(value, max) * scale));
}

} // namespace

const std::vector<Pattern>& Pattern::all() {
    // Built once on first use and never changed, so the reference stays valid.
    static const std::vector<Pattern> catalogue{
        {u"heartbeat"_s,
         u"\U0001F493"_s,
         QStringLiteral(QT_TRANSLATE_NOOP("Pattern", "Heartbeat")),
         {{0.0, 1.0}, {0.18, 0.7}, {0.9, 1.0}, {1.08, 0.7}}},
        {u"tap"_s,
         u"\U0001F446"_s,
         QStringLiteral(QT_TRANSLATE_NOOP("Pattern", "Tap")),
         {{0.0, 0.7}}},
        {u"double"_s,
         u"\u270C\uFE0F"_s,
         QStringLiteral(QT_TRANSLATE_NOOP("Pattern", "Double tap")),
         {{0.0, 1.0}, {0.25, 1.0}}},
    };
    return catalogue;
}

std::optional<Pattern> Pattern::find(const QString& id) {
    for (const Pattern& entry : all()) {
        if (entry.id == id)
            return entry;
    }
    if (!id.startsWith(u"r:"_s))
        return std::nullopt;

    // A view into id without a copy; id outlives it here.
    const QStringView code = QStringView(id).mid(2);
    for (QChar c : code) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    const qsizetype n = code.size();
    if (n == 0 || n % groupLength != 0 || n > maxCodeLength)
        return std::nullopt;

    std::vector<PatternEvent> events;
    for (qsizetype at = 0; at < n; at += groupLength) {
        const std::optional<int> hundredths = parseTime(code.mid(at, 2));
        if (!hundredths)
            return std::nullopt;
        // The group 0i6 is a tap at 0.18 s with strength 6 / 9, about 0.67.
        const double t = *hundredths / 100.0;
        if (t > rhythmLength)
            return std::nullopt;
        const char16_t level = code[at + 2].unicode();
        if (level < u'0' || level > u'9')
            return std::nullopt;
        events.push_back({t, (level - u'0') / 9.0});
    }
    // A code may list its taps in any order. Stable, so taps at the same time keep the order of
    // the code.
    std::stable_sort(events.begin(), events.end(),
                     [](const PatternEvent& a, const PatternEvent& b) { return a.t < b.t; });
    return Pattern{id, rhythmEmoji, QStringLiteral(QT_TRANSLATE_NOOP("Pattern", "Their rhythm")),
                   std::move(events)};
}

std::optional<Pattern> Pattern::rhythm(const std::vector<PatternEvent>& taps) {
    if (taps.empty() || taps.size() > static_cast<std::size_t>(rhythmBeats))
        return std::nullopt;
    QString code = u"r:"_s;
    for (const PatternEvent& tap : taps) {
        code += base36(quantise(tap.t, rhythmLength, 100.0));
        code += QChar(u'0' + quantise(tap.strength, 1.0, 9.0));
    }
    // The code just made passes the same checks as a received one, and any refusal there means no
    // rhythm.
    std::optional<Pattern> decoded = find(code);
    if (!decoded)
        return std::nullopt;
    // find names every decoded rhythm as someone else's; this one is the user's own.
    decoded->name = QStringLiteral(QT_TRANSLATE_NOOP("Pattern", "Your rhythm"));
    decoded->emoji = rhythmEmoji;
    return decoded;
}

QString Pattern::displayName() const {
    // Looked up at each call, so the name follows the current language. The context must match the
    // one the names were marked with, or the source text comes back untranslated.
    return QCoreApplication::translate("Pattern", name.toUtf8().constData());
}

} // namespace thrumlet
