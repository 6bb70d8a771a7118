// SPDX-License-Identifier: MIT
#include "model/pairing_code.h"

#include <QRandomGenerator>
#include <QTextBoundaryFinder>
#include <limits>

namespace thrumlet {

RandomSource systemRandomSource() {
    return [] { return QRandomGenerator::system()->generate64(); };
}

std::uint64_t uniformChoice(const RandomSource& random, std::uint64_t choices) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // 2^64 mod choices: the values above max - remainder would favour the low choices.
    const std::uint64_t remainder = (max % choices + 1) % choices;
    for (;;) {
        const std::uint64_t value = random();
        if (value <= max - remainder)
            return value % choices;
    }
}

QString createPairingCode(const RandomSource& random) {
    const QString alphabet = QString::fromUtf16(pairingAlphabet);
    QString code;
    for (int i = 0; i < pairingCodeLength; ++i)
        code += alphabet[static_cast<qsizetype>(
            uniformChoice(random, static_cast<std::uint64_t>(alphabet.size())))];
    return code;
}

QString cleanPairingCode(const QString& typed) {
    // Judged per user-perceived character by its first code point, so an accented letter
    // written with a combining mark stays whole.
    const QString upper = typed.toUpper();
    QString cleaned;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, upper);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const QStringView character = QStringView(upper).sliced(start, end - start);
        const char32_t first =
            character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate()
                ? QChar::surrogateToUcs4(character[0], character[1])
                : character[0].unicode();
        if (QChar::isLetterOrNumber(first))
            cleaned += character;
        start = end;
    }
    return cleaned;
}

int perceivedLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace thrumlet
