// SPDX-License-Identifier: MIT
#include "shell/app_main.h"

#include "shell/app_id.h"
#include "shell/desktop_app.h"
#include "shell/server_check.h"
#include "shell/translations.h"
#include "shell/views_loader.h"
#include "tray/tray_icons.h"

#include <QGuiApplication>
#include <QIcon>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace thrumlet {

int runDesktopApp(int argc, char** argv, const ModelFactory& makeModel,
                  const InstanceClaim& claimInstance, const DesktopServices& services) {
    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Thrumlet"));
    app.setDesktopFileName(appId());
    // Windows carry the icon themselves (_NET_WM_ICON): an X11 desktop that does not tie them
    // to the launcher would show a generic one. The installed icon, else the red heart.
    app.setWindowIcon(QIcon::fromTheme(QStringLiteral("thrumlet"),
                                       trayIcon(TrayIcon::RedHeartEmoji, trayInkOnAnyPanel())));
    // A tray app lives on with no window open, and so does one whose window was closed.
    app.setQuitOnLastWindowClosed(false);
    const Translations translations;
    int exitStatus = 0;
    const std::unique_ptr<QObject> instance = claimInstance(exitStatus);
    if (!instance)
        return exitStatus;
    const std::unique_ptr<ViewModel> model = makeModel();
    if (!model)
        return 1;
    DesktopApp desktop(*model, DesktopApp::defaults(services.updatesFile), services.colorScheme());
    desktop.start();
    ServerCheck serverCheck(*model);
    serverCheck.start();
    desktop.takeRequestsFrom(instance.get());
    if (!services.invitation.isEmpty())
        desktop.openInvitation(services.invitation);
    return app.exec();
}

int runSnapshot(int argc, char** argv, const QString& path, bool dark) {
    // No display is needed for a picture; an explicit platform choice still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt may print while starting; none of it belongs to a picture run.
    std::fflush(stdout);
    std::fflush(stderr);
    if (const int devNull = ::open("/dev/null", O_WRONLY); devNull >= 0) {
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::close(devNull);
    }
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QGuiApplication app(argc, argv);
    const Translations translations;
    QString problem;
    if (const ViewsModule* views = loadViewsModule(&problem))
        views->renderSnapshot(path, dark);
    return 0;
}

} // namespace thrumlet
