// SPDX-License-Identifier: MIT
#include "model/palette.h"

#include <QList>
#include <cstdint>

namespace thrumlet::palette {

// Supplies fixed colour pairs for the heart and for people, hashing a person's code to choose one
// of six rows.
const ColorPair& heartColors() {
    static const ColorPair colors{Rgb{1.0, 0.42, 0.53}, Rgb{0.86, 0.11, 0.34}};
    return colors;
}

int personGradientRow(const QString& code) {
    std::uint32_t h = 0;
    // Each step keeps the low 16 bits: "AC" gives 65, then 65 * 31 + 67 = 2082, hence row 0. An
    // empty code also gets row 0.
    for (const char32_t scalar : code.toUcs4())
        h = (h * 31 + scalar) & 0xFFFF;
    return int(h % 6);
}

const ColorPair& personGradient(const QString& code) {
    static const std::array<ColorPair, 6> gradients{{
        {Rgb{1.0, 0.55, 0.45}, Rgb{0.93, 0.3, 0.36}},
        {Rgb{0.62, 0.5, 1.0}, Rgb{0.42, 0.3, 0.9}},
        {Rgb{0.3, 0.8, 0.75}, Rgb{0.1, 0.58, 0.62}},
        {Rgb{0.4, 0.66, 1.0}, Rgb{0.2, 0.42, 0.92}},
        {Rgb{1.0, 0.75, 0.35}, Rgb{0.95, 0.52, 0.2}},
        {Rgb{0.95, 0.5, 0.8}, Rgb{0.78, 0.28, 0.66}},
    }};
    return gradients[std::size_t(personGradientRow(code))];
}

} // namespace thrumlet::palette
