// SPDX-License-Identifier: MIT
#include "tray/status_notifier_tray.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QtEndian>

namespace thrumlet {

using namespace Qt::StringLiterals;

namespace {

// Publishes the tray icon and its menu as two D-Bus objects that hosts read and call. find()
// builds the item only when a watcher runs; the constructor exports both objects, claims a bus
// name and announces it, and serviceName_ stays empty if a step before that fails. setIcon()
// stores the new state first and then signals, as hosts answer a signal by reading the properties
// back. Clicks come in as slot calls and leave as the base class's signals.
const QString itemPath = u"/StatusNotifierItem"_s;
const QString menuPath = u"/MenuBar"_s;

} // namespace

// The order of the fields is the wire format, (iiay), so the reader below must take them in the
// same order.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

// The nested pixmaps go through the operators above, and the order again has to match the reader.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

StatusNotifierPixmaps statusNotifierPixmaps(const QIcon& icon) {
    StatusNotifierPixmaps pixmaps;
    for (const QSize size : icon.availableSizes()) {
        // ARGB32 holds each pixel as one number in the machine's own byte order and without
        // premultiplied alpha.
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        StatusNotifierPixmap pixmap{image.width(), image.height(), {}};
        // Four bytes a pixel with no padding between rows: a 22 by 22 picture takes 1936 bytes.
        pixmap.pixels.resize(qsizetype(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<quint32*>(pixmap.pixels.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            // Swapping where needed puts alpha first on any machine: 0x80112233 becomes the bytes
            // 80 11 22 33.
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

QString trayIconName(TrayIcon icon) {
    switch (icon) {
    case TrayIcon::RedHeartEmoji:
        return u"thrumlet-heart-received"_s;
    case TrayIcon::FilledHeart:
        return u"thrumlet-heart-sent-symbolic"_s;
    case TrayIcon::OutlinedHeart:
        break;
    }
    return u"thrumlet-heart-symbolic"_s;
}

QString installedTrayIcons() {
    // One icon stands for the set: if the outlined heart is found, the others are taken to be
    // installed beside it.
    const QString icon = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation,
        u"icons/hicolor/scalable/status/"_s + trayIconName(TrayIcon::OutlinedHeart) + u".svg"_s);
    if (icon.isEmpty())
        return {};
    QDir icons = QFileInfo(icon).dir();
    // Three steps up leave status, scalable and hicolor: /usr/share/icons/hicolor/scalable/status
    // becomes /usr/share/icons.
    for (int up = 0; up < 3; ++up)
        icons.cdUp();
    return icons.absolutePath();
}

std::unique_ptr<StatusNotifierTray>
StatusNotifierTray::find(std::function<TrayMenuItems()> menuItems, QDBusConnection bus) {
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(QLatin1String(watcherService)).value())
        return nullptr;
    // The constructor is private, so std::make_unique cannot call it. It reports failure through
    // an empty serviceName_, checked next.
    auto tray = std::unique_ptr<StatusNotifierTray>(
        new StatusNotifierTray(std::move(menuItems), std::move(bus)));
    if (tray->serviceName_.isEmpty())
        return nullptr;
    return tray;
}

StatusNotifierTray::StatusNotifierTray(std::function<TrayMenuItems()> menuItems,
                                       QDBusConnection bus)
    : bus_(std::move(bus)), menu_(std::move(menuItems), this),
      watcher_(QLatin1String(watcherService), bus_, QDBusServiceWatcher::WatchForRegistration),
      iconThemePath_(installedTrayIcons()) {
    // Qt can send these types as property values only once they are registered, so this comes
    // before the objects are exported.
    qDBusRegisterMetaType<StatusNotifierPixmap>();
    qDBusRegisterMetaType<StatusNotifierPixmaps>();
    qDBusRegisterMetaType<StatusNotifierToolTip>();
    // Both objects are in place before the name is claimed, so a host that sees the name finds
    // them answering.
    if (!bus_.registerObject(itemPath, this, QDBusConnection::ExportScriptableContents) ||
        !bus_.registerObject(menuPath, &menu_, QDBusConnection::ExportScriptableContents))
        return;
    // The name the protocol suggests: one per process and item.
    const QString name =
        u"org.kde.StatusNotifierItem-%1-1"_s.arg(QCoreApplication::applicationPid());
    if (!bus_.registerService(name))
        return;
    serviceName_ = name;
    connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this,
            &StatusNotifierTray::registerWithWatcher);
    // The connection above reports only watchers that start later; the one already running has to
    // be told here.
    registerWithWatcher();
}

StatusNotifierTray::~StatusNotifierTray() {
    bus_.unregisterObject(itemPath);
    bus_.unregisterObject(menuPath);
    // find() also destroys items that failed to get a name, and those have none to give back.
    if (!serviceName_.isEmpty())
        bus_.unregisterService(serviceName_);
}

// Without waiting: the watcher answers whenever it likes, and a refusal leaves nothing to do.
void StatusNotifierTray::registerWithWatcher() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(watcherService), u"/StatusNotifierWatcher"_s, QLatin1String(watcherService),
        u"RegisterStatusNotifierItem"_s);
    call << serviceName_;
    bus_.asyncCall(call);
}

// Hosts draw the pictures as they are, on a panel whose colour the item cannot learn; GNOME
// Shell's top bar is dark in the light style too.
TrayInk StatusNotifierTray::ink() {
    // The variable is a list split by colons: "ubuntu:GNOME" matches on its second entry.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':');
    if (desktops.contains(u"GNOME"_s, Qt::CaseInsensitive))
        return trayInkOn(Qt::black);
    return trayInkOnAnyPanel();
}

void StatusNotifierTray::setIcon(TrayIcon icon) {
    // Compared before icon_ is overwritten: true only on entering or leaving the red heart. Going
    // from outlined to filled sends NewIcon alone.
    const bool attention = (icon == TrayIcon::RedHeartEmoji) != (icon_ == TrayIcon::RedHeartEmoji);
    icon_ = icon;
    pixmaps_ = statusNotifierPixmaps(trayIcon(icon, ink()));
    emit NewIcon();
    if (attention) {
        emit NewAttentionIcon();
        // status() reads icon_, so the signal carries the new state.
        emit NewStatus(status());
    }
}

QString StatusNotifierTray::status() const {
    return icon_ == TrayIcon::RedHeartEmoji ? u"NeedsAttention"_s : u"Active"_s;
}

// The icon follows the state too, for hosts that show no attention icon.
QString StatusNotifierTray::iconName() const {
    return iconThemePath_.isEmpty() ? QString() : trayIconName(icon_);
}

QString StatusNotifierTray::attentionIconName() const {
    return iconThemePath_.isEmpty() ? QString() : trayIconName(TrayIcon::RedHeartEmoji);
}

// Drawn afresh at each read, unlike the normal icon, whose pictures setIcon() keeps.
StatusNotifierPixmaps StatusNotifierTray::attentionIconPixmap() const {
    return statusNotifierPixmaps(trayIcon(TrayIcon::RedHeartEmoji, ink()));
}

StatusNotifierToolTip StatusNotifierTray::toolTip() const {
    // Hosts may read the description as markup, and a partner names themself.
    QStringList lines;
    for (const QString& line : toolTipLines())
        lines.append(line.toHtmlEscaped());
    return {{}, {}, u"Thrumlet"_s, lines.join(u'\n')};
}

QDBusObjectPath StatusNotifierTray::menu() const {
    return QDBusObjectPath(menuPath);
}

void StatusNotifierTray::Activate(int x, int y) {
    emit activated(QPoint(x, y));
}

// Hosts send this for a second kind of click, usually the middle button; it acts like the first.
void StatusNotifierTray::SecondaryActivate(int x, int y) {
    emit activated(QPoint(x, y));
}

// For hosts that leave the menu to the app instead of drawing the exported one.
void StatusNotifierTray::ContextMenu(int x, int y) {
    emit menuRequested(QPoint(x, y));
}

// Scrolling does nothing, but the slot lets a host's call succeed.
void StatusNotifierTray::Scroll(int, const QString&) {}

} // namespace thrumlet
