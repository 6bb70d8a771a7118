// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace thrumlet {

// Letters without I, L and O, and the digits 2 to 9: nothing that reads as another character.
inline constexpr char16_t pairingAlphabet[] = u"ABCDEFGHJKMNPQRSTUVWXYZ23456789";
inline constexpr int pairingCodeLength = 6;
// Typed codes shorter than this (in user-perceived characters) are refused.
inline constexpr int minimumPairingCodeLength = 6;

using RandomSource = std::function<std::uint64_t()>;

// The system's cryptographically secure generator.
RandomSource systemRandomSource();

// A uniform draw from 0..choices-1. Draws from the top end of the 64-bit range, where the
// choices would not fit a whole number of times, are repeated.
std::uint64_t uniformChoice(const RandomSource& random, std::uint64_t choices);

// Six characters drawn independently from the alphabet.
QString createPairingCode(const RandomSource& random);

// Upper case by the full Unicode mapping, then only Unicode letters and numbers.
QString cleanPairingCode(const QString& typed);

// User-perceived characters (grapheme clusters).
int perceivedLength(const QString& text);

} // namespace thrumlet
