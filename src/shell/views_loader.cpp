// SPDX-License-Identifier: MIT
#include "shell/views_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

using ModuleEntry = const ViewsModule* (*)();

// Installed: the package's private directory beside bin/; built: the program's own directory.
QStringList modulePlaces() {
    const QDir programDir(QCoreApplication::applicationDirPath());
    return {programDir.filePath(QStringLiteral(THRUMLET_VIEWS_MODULE_DIR) + u'/' +
                                QStringLiteral(THRUMLET_VIEWS_MODULE_FILE)),
            programDir.filePath(QStringLiteral(THRUMLET_VIEWS_MODULE_FILE))};
}

} // namespace

const ViewsModule* loadViewsModule(QString* problem) {
    static const ViewsModule* loaded = nullptr;
    if (loaded)
        return loaded;
    QStringList tried;
    for (const QString& place : modulePlaces()) {
        if (!QFileInfo::exists(place)) {
            tried << place;
            continue;
        }
        QLibrary library(place);
        // Every symbol now, so that a module that does not fit this program fails here and
        // not in the middle of drawing a window.
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        const auto entry = reinterpret_cast<ModuleEntry>(library.resolve("thrumlet_views_module"));
        if (!entry) {
            *problem = library.errorString();
            return nullptr;
        }
        loaded = entry();
        return loaded;
    }
    *problem = u"the views' module is in none of: "_s + tried.join(u", "_s);
    return nullptr;
}

} // namespace thrumlet
