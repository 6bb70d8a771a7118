// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QImage>

namespace thrumlet::testing {

// How well a small symbol stands out from the panel behind it, as a person sees it: the
// contrast of the strongest quarter of the pixels that differ from the panel (a rim counts, the
// fill that matches the panel does not). 1 when nothing differs.
double inkContrast(const QImage& picture, QColor panel);

// `picture` drawn over a plain panel.
QImage onPanel(const QImage& picture, QColor panel);

} // namespace thrumlet::testing
