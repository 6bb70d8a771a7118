// SPDX-License-Identifier: MIT
#pragma once

#include "wire_limits.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace thrumlet {

// Letters without I, L and O, and the digits 2 to 9: nothing that reads as another character.
inline constexpr char16_t pairingAlphabet[] = u"ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr int pairingCodeLength = 6;
// Typed codes outside these bounds (in code points, after clean-up) are refused.
inline constexpr int minimumPairingCodeLength = minimumCodeLength;
inline constexpr int maximumPairingCodeLength = maximumCodeLength;

using RandomSource = std::function<std::uint64_t()>;

// The system's cryptographically secure generator.
RandomSource systemRandomSource();

// A uniform draw from 0..choices-1. Draws from the top end of the 64-bit range, where the
// choices would not fit a whole number of times, are repeated.
std::uint64_t uniformChoice(const RandomSource& random, std::uint64_t choices);

// Six characters drawn independently from the alphabet.
QString createPairingCode(const RandomSource& random);

// Compatibility-normalised (NFKC), upper case by the full Unicode mapping, and only the code
// points that are Unicode letters or numbers, so that a code reads the same however it was
// typed or pasted and nothing invisible rides along. Cleaning a cleaned code changes nothing.
QString cleanPairingCode(const QString& typed);

// Code points, which after clean-up are exactly the characters one sees.
qsizetype codeLength(const QString& code);

} // namespace thrumlet
