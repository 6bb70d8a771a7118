// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace thrumlet {

// A rhythm of one's own, kept under a name to be sent again from every card.
struct KeptRhythm {
    QString code;
    QString name;

    friend bool operator==(const KeptRhythm&, const KeptRhythm&) = default;
};

// Every card shows them all, so they stay few.
inline constexpr int keptRhythmsAtMost = 6;
inline constexpr int keptRhythmNameLength = 24;

// A compact JSON array of {"code", "name"} objects in list order.
QByteArray encodeKeptRhythms(const std::vector<KeptRhythm>& rhythms);
// What can be read of the bytes: entries that are not a valid rhythm code with a usable name,
// repeats of a code and entries past the most kept are passed over; anything but an array is
// none at all.
std::vector<KeptRhythm> decodeKeptRhythms(const QByteArray& bytes);
// A name as it is kept: on one line, trimmed and cut to the longest; nothing when empty.
std::optional<QString> keptRhythmName(const QString& typed);
// The list with `code` kept under `name` (renamed in its place when it is kept already), or
// nothing when the code is no rhythm code, the name has nothing in it or the list is full.
std::optional<std::vector<KeptRhythm>> withRhythmKept(std::vector<KeptRhythm> rhythms,
                                                      const QString& code, const QString& name);
// Whether `code` is a rhythm code that a receiver can play.
bool isRhythmCode(const QString& code);

} // namespace thrumlet
