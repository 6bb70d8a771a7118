// SPDX-License-Identifier: MIT
#include "ink_contrast.h"

#include "tray/tray_icons.h"

#include <QPainter>
#include <algorithm>
#include <vector>

namespace thrumlet::testing {

// Rates how clearly a symbol shows on its panel. onPanel() draws a picture over the opaque panel
// colour, and inkContrast() ranks the pixels that visibly differ from that colour.
double inkContrast(const QImage& picture, QColor panel) {
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<double> contrasts;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            if (const double contrast = contrastRatio(pixels.pixelColor(x, y), panel);
                contrast > 1.05)
                contrasts.push_back(contrast);
    if (contrasts.empty())
        return 1;
    // The index where the top quarter begins: of 8 contrasts, index 6, the second strongest.
    // nth_element puts the right value there without a full sort.
    const auto quarter = contrasts.begin() + qsizetype(contrasts.size() * 3 / 4);
    std::nth_element(contrasts.begin(), quarter, contrasts.end());
    return *quarter;
}

QImage onPanel(const QImage& picture, QColor panel) {
    QImage composed(picture.size(), QImage::Format_RGB32);
    composed.fill(panel);
    QPainter painter(&composed);
    painter.drawImage(0, 0, picture);
    return composed;
}

} // namespace thrumlet::testing
