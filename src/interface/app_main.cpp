/*
 * Runs the program in one of two modes around a model that the caller's factory makes: as a
 * desktop app that stays in Qt's event loop, or as a single picture drawn and saved without
 * entering the loop. In both, the Qt application object comes before the factory call.
 */
#include "interface/app_main.h"

#include "interface/desktop_app.h"
#include "interface/snapshot.h"

#include <QApplication>
#include <QSettings>

namespace thrumlet {

int runDesktopApp(int argc, char** argv, const ModelFactory& makeModel,
                  const QString& preferencesPath) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Thrumlet"));
    app.setDesktopFileName(QStringLiteral("thrumlet"));
    // A tray app lives on with no window open.
    app.setQuitOnLastWindowClosed(false);
    const std::unique_ptr<QObject> model = makeModel();
    if (!model)
        return 1;
    QSettings preferences(preferencesPath, QSettings::IniFormat);
    // Destroyed first, before the preferences, the model and the application it works with.
    DesktopApp desktop(model.get(), preferences, DesktopApp::defaults());
    desktop.start();
    return app.exec();
}

int runSnapshot(int argc, char** argv, const QString& path, bool dark,
                const ModelFactory& makeModel) {
    // No display is needed for a picture; an explicit platform choice still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drops every Qt message from here on.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QGuiApplication app(argc, argv);
    const std::unique_ptr<QObject> model = makeModel();
    renderSnapshot(model.get(), path, dark);
    return 0;
}

} // namespace thrumlet
