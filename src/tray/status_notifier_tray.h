// SPDX-License-Identifier: MIT
#pragma once

#include "tray/dbus_menu.h"
#include "tray/tray.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>

namespace thrumlet {

// One picture in a StatusNotifierItem: its size and its ARGB pixels in network byte order.
struct StatusNotifierPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;

struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierPixmaps pixmaps;
    QString title;
    QString text;
};

// The icon as an org.kde.StatusNotifierItem, registered with the session's
// org.kde.StatusNotifierWatcher (Plasma, GNOME Shell with the AppIndicator extension) and again
// whenever a new watcher starts; its menu goes over com.canonical.dbusmenu.
class StatusNotifierTray : public Tray {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category CONSTANT)
    Q_PROPERTY(QString Id READ id CONSTANT)
    Q_PROPERTY(QString Title READ title CONSTANT)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId CONSTANT)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(thrumlet::StatusNotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString AttentionIconName READ attentionIconName)
    Q_PROPERTY(thrumlet::StatusNotifierPixmaps AttentionIconPixmap READ attentionIconPixmap)
    Q_PROPERTY(QString IconThemePath READ iconThemePath CONSTANT)
    Q_PROPERTY(thrumlet::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu CONSTANT)
    Q_PROPERTY(QDBusObjectPath Menu READ menu CONSTANT)

public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";

    // None unless a watcher runs on `bus`.
    static std::unique_ptr<StatusNotifierTray> find(std::function<TrayMenuItems()> menuItems,
                                                    QDBusConnection bus);
    ~StatusNotifierTray() override;

    void setIcon(TrayIcon icon) override;
    QRect geometry() const override { return {}; }
    void menuChanged() override { menu_.update(); }
    // The bus name the item is known by.
    QString serviceName() const { return serviceName_; }

    QString category() const { return QStringLiteral("Communications"); }
    QString id() const { return QStringLiteral("thrumlet"); }
    QString title() const { return QStringLiteral("Thrumlet"); }
    // A received heartbeat asks for attention; hosts show the attention icon then.
    QString status() const;
    int windowId() const { return 0; }
    // Named icons where they are installed: hosts recolour the symbolic ones for their panel.
    // Empty when not installed, and the pictures serve.
    QString iconName() const;
    StatusNotifierPixmaps iconPixmap() const { return pixmaps_; }
    QString attentionIconName() const;
    StatusNotifierPixmaps attentionIconPixmap() const;
    QString iconThemePath() const { return iconThemePath_; }
    StatusNotifierToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const;

public slots:
    Q_SCRIPTABLE void Activate(int x, int y);
    Q_SCRIPTABLE void SecondaryActivate(int x, int y);
    Q_SCRIPTABLE void ContextMenu(int x, int y);
    Q_SCRIPTABLE void Scroll(int delta, const QString& orientation);

signals:
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewAttentionIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString& status);

protected:
    void toolTipChanged() override { emit NewToolTip(); }

private:
    StatusNotifierTray(std::function<TrayMenuItems()> menuItems, QDBusConnection bus);
    void registerWithWatcher();
    static TrayInk ink();

    QDBusConnection bus_;
    QString serviceName_;
    DBusMenu menu_;
    QDBusServiceWatcher watcher_;
    StatusNotifierPixmaps pixmaps_;
    TrayIcon icon_ = TrayIcon::OutlinedHeart;
    QString iconThemePath_;
};

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& tip);

// The installed icon of each heart, as a theme names it.
QString trayIconName(TrayIcon icon);
// The icon folder that holds the installed hearts (share/icons of the install), empty if none.
QString installedTrayIcons();

// The pictures of `icon` at its sizes, as the protocol carries them.
StatusNotifierPixmaps statusNotifierPixmaps(const QIcon& icon);

} // namespace thrumlet

Q_DECLARE_METATYPE(thrumlet::StatusNotifierPixmap)
Q_DECLARE_METATYPE(thrumlet::StatusNotifierToolTip)
