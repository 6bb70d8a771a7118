// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace thrumlet {

// One timed tap: seconds from the start of playback and a strength from 0 to 1.
struct PatternEvent {
    double t = 0;
    double strength = 0;

    friend bool operator==(const PatternEvent&, const PatternEvent&) = default;
};

// A heartbeat as felt on the touchpad. Only the id travels between machines.
struct Pattern {
    QString id;
    QString emoji;
    QString name;
    std::vector<PatternEvent> events;

    // The name in the user's language; `name` stays the English one.
    QString displayName() const;

    static constexpr double rhythmLength = 4.0;
    static constexpr int rhythmBeats = 10;

    // The built-in catalogue; its order matters (the first entry is the quick-send pattern).
    static const std::vector<Pattern>& all();
    // A catalogue entry or a decoded "r:" rhythm code; nothing for anything else.
    static std::optional<Pattern> find(const QString& id);
    // Encodes taps as a rhythm code and returns the decoded pattern named "Your rhythm".
    static std::optional<Pattern> rhythm(const std::vector<PatternEvent>& taps);

    friend bool operator==(const Pattern&, const Pattern&) = default;
};

} // namespace thrumlet
