// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <array>

// The heart's colours and each person's gradient. Both machines must pick the same gradient for
// a code, so the choice is a plain function of the code; the shell and the views both paint
// with them.
namespace thrumlet::palette {

struct Rgb {
    double r, g, b;
};

using ColorPair = std::array<Rgb, 2>;

const ColorPair& heartColors();

// Hash over Unicode scalars, so that both machines agree whatever the code's script.
int personGradientRow(const QString& code);
const ColorPair& personGradient(const QString& code);

} // namespace thrumlet::palette
