// SPDX-License-Identifier: MIT
#include "interface/snapshot.h"

#include "interface/offscreen_render.h"
#include "interface/view_host.h"

#include <QBuffer>
#include <QSaveFile>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

QVariantMap onePresence(const QString& name, const QString& state) {
    const QVariantMap meta{{u"name"_s, name}, {u"state"_s, state}, {u"at"_s, u"1"_s}};
    return {{u"o"_s, QVariantMap{{u"r"_s, meta}}}};
}

// Sets the properties by name, so a plain QObject will do as model. The third person has neither a
// name nor a presence entry, which puts a bare code in the picture too.
void fillSampleState(QObject* model, bool dark) {
    model->setProperty(
        "people", QVariantList{
                      QVariantMap{{u"code"_s, u"K7PQ2M"_s}, {u"name"_s, u"Mom's MacBook Air"_s}},
                      QVariantMap{{u"code"_s, u"X3RT9A"_s}, {u"name"_s, u"Dad's iMac"_s}},
                      QVariantMap{{u"code"_s, u"B8NC4W"_s}},
                  });
    model->setProperty("presence",
                       QVariantMap{{u"K7PQ2M"_s, onePresence(u"Mom's MacBook Air"_s, u"active"_s)},
                                   {u"X3RT9A"_s, onePresence(u"Dad's iMac"_s, u"away"_s)}});
    model->setProperty("status", QVariantMap{{u"K7PQ2M"_s, u"Connected"_s},
                                             {u"X3RT9A"_s, u"Connected"_s},
                                             {u"B8NC4W"_s, u"Connected"_s}});
    model->setProperty("hotkeyCode", u"K7PQ2M"_s);
    model->setProperty("last", u"Sent \U0001F493 to Mom's MacBook Air at 10:42"_s);
    // Tied to dark, so that a dark and a light picture together show both states.
    model->setProperty("openAtLogin", dark);
}

} // namespace

// Overwrites the model's people, presence and other sample properties and does not restore them,
// so it needs a model made for the purpose. Gives false at the first step that fails.
bool renderSnapshot(QObject* model, const QString& path, bool dark) {
    if (!model)
        return false;
    fillSampleState(model, dark);
    ViewHost host(model, dark);
    // Declared after host and so destroyed before it, as the view depends on the host's engine.
    const auto view = host.create(u"MenuView"_s);
    if (!view)
        return false;
    const auto image = renderOffscreen(view.get(), host.look().windowBackground(), 2.0);
    if (!image)
        return false;
    // Encoded in memory first, so a failure there never reaches the disk.
    QByteArray png;
    QBuffer buffer(&png);
    if (!image->save(&buffer, "PNG"))
        return false;
    // Written whole or not at all: a failed write leaves any earlier file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
        return false;
    // Only here does the new picture take the place of the file at path.
    return file.commit();
}

} // namespace thrumlet
