// SPDX-License-Identifier: MIT
#include "views/snapshot.h"

#include "views/offscreen_render.h"
#include "views/sample_model.h"
#include "views/view_host.h"

#include <QBuffer>
#include <QSaveFile>

namespace thrumlet {

using namespace Qt::StringLiterals;

bool renderSnapshot(const QString& path, bool dark) {
    // The login switch is on in the dark picture, so the two show both of its looks.
    SampleModel model;
    model.loadSample(dark);
    ViewHost host(model, dark);
    const auto view = host.create(u"MenuView"_s);
    if (!view)
        return false;
    const auto image = renderOffscreen(view.get(), host.look().windowBackground(), 2.0);
    if (!image)
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    if (!image->save(&buffer, "PNG"))
        return false;
    // Written whole or not at all: a failed write leaves any earlier file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
        return false;
    return file.commit();
}

} // namespace thrumlet
