// SPDX-License-Identifier: MIT
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace thrumlet {

// One running app per configuration home. The app owns a name on the session bus, derived
// from the home, with the org.freedesktop.Application interface: later starts and the
// command line reach it there. A lock file in the home keeps a second copy out where there
// is no bus.
class AppInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim { owner, handedOver, heldElsewhere };

    explicit AppInstance(QString configDirectory);
    ~AppInstance() override;

    // Makes this process the app of its home, or asks the app that has it to show its
    // window, or what `invitation` would do. Says in one line why when neither works.
    Claim claim(const std::optional<QString>& invitation = std::nullopt);

signals:
    void openRequested();
    // n as for `thrumlet --quick-send n`.
    void quickSendRequested(int n);
    // A link as for `thrumlet LINK`, not yet checked in any way.
    void invitationRequested(const QString& link);

private:
    friend class ApplicationAdaptor;

    QString directory_;
    std::unique_ptr<QLockFile> lock_;
    bool onBus_ = false;
};

// The bus name and object path of the app of a configuration home.
QString instanceBusName(const QString& configDirectory);
QString instanceObjectPath(const QString& configDirectory);

// Asks the running app of the home to open its window (no shortcut) or to send as shortcut n
// would. Returns the exit status: 0 when the app took the request, else 1 after one line.
int askRunningApp(const QString& configDirectory, std::optional<int> shortcut);

} // namespace thrumlet
