// SPDX-License-Identifier: MIT
#include "model/pairing_code.h"

#include <QList>
#include <QRandomGenerator>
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

namespace {

QString cleanedOnce(const QString& text) {
    const QString normalised = text.toUpper().normalized(QString::NormalizationForm_KC);
    QString kept;
    for (const char32_t point : normalised.toUcs4())
        if (QChar::isLetterOrNumber(point))
            kept += QString::fromUcs4(&point, 1);
    // Dropping a character can bring two others together that normalisation then joins.
    return kept.normalized(QString::NormalizationForm_KC);
}

} // namespace

QString cleanPairingCode(const QString& typed) {
    // Case mapping and normalisation can each undo the other's work on rare characters;
    // a few rounds reach the text that no further round changes.
    QString cleaned = cleanedOnce(typed);
    for (int round = 0; round < 4; ++round) {
        QString again = cleanedOnce(cleaned);
        if (again == cleaned)
            break;
        cleaned = std::move(again);
    }
    return cleaned;
}

qsizetype codeLength(const QString& code) {
    return static_cast<qsizetype>(code.toUcs4().size());
}

} // namespace thrumlet
